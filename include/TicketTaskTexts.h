#pragma once

// What the ticket tasks write into a job's JDFTICKET row, and the ticket
// controller and the queue answers read back.

namespace TicketTask
{
const wchar_t* const SERVER_OFFLINE = L"Tolsa QZ server is offline or connectivity Broken";
const wchar_t* const PREFLIGHT_FAILED = L"Preflighting Failed";
const wchar_t* const LOAD_FAILED = L"Failed to create Job On TolsaQZ";
const wchar_t* const DOWNLOAD_FAILED = L"Failed to Download Content for Job";
const wchar_t* const NO_PRINTABLE_NODE = L"The JDF has no DigitalPrinting node the printer can print";

// Queue entry states (STATE).
enum EQueueEntryState
{
    State_NotSet = -1,
    State_Unknown = 0,
    State_Running = 1,
    State_Waiting = 2,
    State_Held = 3,
    State_Removed = 4,
    State_Suspended = 5,
    State_PendingReturn = 6,
    State_Completed = 7,
    State_Aborted = 8
};
// How far the work on an entry's ticket got and where its return stands
// (JDFSENDSTATUS). The ticket controller closes an entry marked 1 to 4 once
// it is finished.
enum EJDFSendStatus
{
    Send_ReturnFailed = -2, // closed, its return failed or still under way: the ticket controller tries it again, with growing pauses
    Send_NotMarked = -1,    // a new entry: nothing done with its ticket yet
    Send_Returned = 0,
    Send_ToBeReturned = 1,  // processed (or refused in its processing)
    Send_InProcessing = 2,  // its processing is under way, or was when the connector stopped
    Send_Resubmitted = 3,   // a resubmission replaced its ticket: to be processed again
    Send_ToPrinter = 4      // its submission took the processed ticket for the printer
};
// Whether an entry so marked is still to be returned (1 to 4).
inline bool ReturnDue(int sendStatus)
{
    return sendStatus >= Send_ToBeReturned && sendStatus <= Send_ToPrinter;
}
// Whether an entry in that state and so marked is for the ticket
// controller to close: Completed or Aborted, its return still due.
inline bool FinishedAndDue(int state, int sendStatus)
{
    return (state == State_Completed || state == State_Aborted) && ReturnDue(sendStatus);
}
} // namespace TicketTask
