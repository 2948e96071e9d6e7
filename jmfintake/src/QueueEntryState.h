#pragma once

#include "TableRecords.h"

#include "jdf/JDFJMF.h"
#include "jdf/JMFAnswers.h"

#include <string>

class CQueueController;
class Logger;

// The STATE of a waiting and of a held entry.
constexpr int STATE_WAITING = JDF::JDFQueueEntry::QueueEntryStatus_Waiting;
constexpr int STATE_HELD = JDF::JDFQueueEntry::QueueEntryStatus_Held;

// Writes a JDFTICKET row's STATE (a queue entry status number, -1 when
// unset) as the entry's Status: Unknown for one outside 0 to 8.
void SetQueueEntryState(JDF::JDFQueueEntry& entry, int state);

// Appends to an answer the Queue of the device: its DeviceID and the status
// of its queue (Running for a device without one, or without controller).
JDF::JDFQueue AppendAnswerQueue(JDF::JDFResponse& response, const std::wstring& deviceID,
                                const CQueueController* queueController);

// The Status of a JDFTICKET row's entry: its STATE, but Waiting for an
// entry in STATE 6 that waits for its print server to come back.
void SetQueueEntryState(JDF::JDFQueueEntry& entry, const TicketTableRecord& row);

// Appends the QueueEntry of a JDFTICKET row as QueueStatus lists it: its
// QueueEntryID, JobID, JobPartID and Status.
void AppendListedEntry(JDF::JDFQueue& queue, const TicketTableRecord& row);

// Whether the printer has the entry's job and has not finished it: the
// connector loaded it (Running, or Suspended after that), its submission
// took the ticket for the printer and is loading it, or the printer told
// of it; a Completed or Aborted entry is the printer's no longer.
bool PrinterHoldsJob(const TicketTableRecord& row);

// The STATE the queue commands decide on: Waiting for an entry in STATE 6
// that only waits for its print server to come back, the printer never
// having had its job; else its STATE.
int CommandState(const TicketTableRecord& row);

// Refuses a command whose entry's row could not be read, the job database
// not answering, with code 1: the entry may well be there.
void RefuseUnreadEntry(JDF::JDFResponse& response, Logger* logger, const wchar_t* command,
                       const std::wstring& queueEntryID);
