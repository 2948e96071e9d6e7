/*
 * Says for each queue entry command which states it accepts and which state follows. Each
 * processor gives CQueueEntryCommandProcessor a table with its texts, return codes and controller
 * method, and a Decide that maps a state to a verdict: refuse, accept with a new state, or pass on
 * unchanged. The base class may call Decide several times for one command when the row changes
 * meanwhile, so Decide must depend on the state alone and have no effects of its own.
 */
#include "QueueEntryProcessors.h"

#include "DataAccessProvider.h"
#include "IJDFTicketController.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "QueueEntryState.h"

namespace
{
using Entry = JDF::JDFQueueEntry;
// Plain ints, because the row's state is an int and Decide switches over it.
constexpr int UNKNOWN = Entry::QueueEntryStatus_Unknown;
constexpr int RUNNING = Entry::QueueEntryStatus_Running;
constexpr int WAITING = Entry::QueueEntryStatus_Waiting;
constexpr int HELD = Entry::QueueEntryStatus_Held;
constexpr int REMOVED = Entry::QueueEntryStatus_Removed;
constexpr int SUSPENDED = Entry::QueueEntryStatus_Suspended;
constexpr int COMPLETED = Entry::QueueEntryStatus_Completed;
constexpr int ABORTED = Entry::QueueEntryStatus_Aborted;

// answerStatus matters only to commands that answer at once, Suspend and Abort: Run writes it into
// the entry before it adds the refusal. The others do not show it.
SQueueEntryVerdict Refused(int returnCode, const wchar_t* key = nullptr, int answerStatus = UNKNOWN)
{
    SQueueEntryVerdict verdict;
    verdict.kind = SQueueEntryVerdict::REFUSE;
    verdict.returnCode = returnCode;
    verdict.key = key;
    verdict.answerStatus = answerStatus;
    return verdict;
}

// A state the command was not made for.
SQueueEntryVerdict RefusedUnhandled()
{
    // Answered like an entry that does not exist; the flag makes Run log the command's
    // unhandledStateLog as well.
    SQueueEntryVerdict verdict = Refused(JMF_RC_QUEUE_ENTRY_NOT_FOUND);
    verdict.unhandled = true;
    return verdict;
}

// newState goes into the row and answerStatus into the answer. Every caller here passes the same
// state for both.
SQueueEntryVerdict Accepted(int newState, int answerStatus)
{
    SQueueEntryVerdict verdict;
    verdict.kind = SQueueEntryVerdict::ACCEPT;
    verdict.newState = newState;
    verdict.answerStatus = answerStatus;
    return verdict;
}

// Nothing is written, but Run still hands the entry to the controller.
SQueueEntryVerdict PassedOn()
{
    SQueueEntryVerdict verdict;
    verdict.kind = SQueueEntryVerdict::PASS_ON;
    return verdict;
}

// The tables are filled by position, so a field added to SQueueEntryCommand needs its value at the
// same place in each of them. The non-zero onPrinterReturnCode also switches on the printer checks
// in DecideAndStore.
const SQueueEntryCommand HOLD = {
    L"CHoldQueueEntryProcessor::Process->Not a valid QID to be aborted",  // noIdLog
    JMFMessageKeys::NO_QUEUEID_DEFINED_REJ_HOLDQUERY,  // noIdKey
    L"CHoldQueueEntryProcessor::Process->Failed in getting JDFTICKET_RECORD",  // noRowLog
    JMFMessageKeys::IN_DB_REJ_HOLD_QUERY,  // noRowKey
    L"CHoldQueueEntryProcessor::Process->Failed in hold the QueueEntry",  // updateFailedLog
    JMFMessageKeys::UNABLE_CHANGE_STATE_HOLD_REJ_HOLD_QUERY,  // updateFailedKey
    L"CHoldQueueEntryProcessor::Process->held the QueueEntry Successfully",  // successLog
    nullptr,  // unhandledStateLog
    nullptr,  // jdfExceptionLog
    nullptr,  // exceptionLog
    1,  // jdfExceptionResult
    false,  // answersAtOnce
    true,  // jobIdsAlways
    JMF_RC_QUEUE_ENTRY_RUNNING,  // onPrinterReturnCode
    &IJDFTicketController::HoldTicket,  // handOver
};

// The 0 as onPrinterReturnCode switches the printer checks off, so a job the printer holds can
// still be resumed. A JDF exception is logged with the general text, as there is no special one.
const SQueueEntryCommand RESUME = {
    L"CResumeQueueEntryProcessor::Process->Not a valid QID to be aborted",  // noIdLog
    JMFMessageKeys::NO_QUEUEID_DEFINED_REJ_RESUMEQUERY,  // noIdKey
    L"CResumeQueueEntryProcessor::Process->Failed in getting JDFTICKET_RECORD",  // noRowLog
    JMFMessageKeys::IN_DB_REJ_RESUME_QUERY,  // noRowKey
    L"CResumeQueueEntryProcessor::Process->Failed in hold the QueueEntry",  // updateFailedLog
    JMFMessageKeys::UNABLE_CHANGE_STATE_RESUME_REJ_RESUME_QUERY,  // updateFailedKey
    L"CResumeQueueEntryProcessor::Process() the QueueEntry Successfully",  // successLog
    nullptr,  // unhandledStateLog
    nullptr,  // jdfExceptionLog
    L"CResumeQueueEntryProcessor::Process() Exception Caught",  // exceptionLog
    1,  // jdfExceptionResult
    false,  // answersAtOnce
    true,  // jobIdsAlways
    0,  // onPrinterReturnCode
    &IJDFTicketController::ResumeTicket,  // handOver
};

// Because this command answers at once, a refusal still shows the entry with its state. A JDF
// exception counts as done (0), while any other exception still fails. A failed write is refused
// with the return code alone.
const SQueueEntryCommand SUSPEND = {
    L"CSuspendQueueEntryProcessor::Process->Not a valid QID to be aborted",  // noIdLog
    JMFMessageKeys::NO_QUEUEID_DEF_REJ_SUSPEND_QUEUEID,  // noIdKey
    L"CSuspendQueueEntryProcessor::Process->Failed in getting JDFTICKET_RECORD",  // noRowLog
    JMFMessageKeys::IN_DB_REJ_SUSPEND_QUERY,  // noRowKey
    L"CSuspendQueueEntryProcessor::Process->Failed in Suspend QueueEntry SetJDFState",  // updateFailedLog
    nullptr,  // updateFailedKey
    nullptr,  // successLog
    L"CSuspendQueueEntryProcessor::Unhandled state of JDFQueueEntry",  // unhandledStateLog
    L"CSuspendQueueEntryProcessor::Exception(JDF::Exception) in Process() -> %s",  // jdfExceptionLog
    L"CSuspendQueueEntryProcessor::Exception(...) in Process()",  // exceptionLog
    0,  // jdfExceptionResult
    true,  // answersAtOnce
    false,  // jobIdsAlways
    JMF_RC_QUEUE_ENTRY_RUNNING,  // onPrinterReturnCode
    &IJDFTicketController::SuspendTicket,  // handOver
};

// Without a noRowKey, an unknown entry is refused with the return code and no text. Otherwise the
// switches are those of SUSPEND.
const SQueueEntryCommand ABORT = {
    L"CAbortQueueProcessor::Process->Not a valid QID to be aborted",  // noIdLog
    JMFMessageKeys::NO_QUEUEID_DEFINED_REJ_ABORTQUERY,  // noIdKey
    L"CAbortQueueProcessor::Process->Failed in getting JDFTICKET_RECORD",  // noRowLog
    nullptr,  // noRowKey
    L"AbortQueueEntryProcessor::Process->Failed in Abort QueueEntry SetJDFState",  // updateFailedLog
    nullptr,  // updateFailedKey
    nullptr,  // successLog
    L"AbortQueueEntryProcessor::Unhandled state of JDFQueueEntry",  // unhandledStateLog
    L"AbortQueueEntryProcessor::Exception(JDF::Exception) in Process() -> %s",  // jdfExceptionLog
    L"AbortQueueEntryProcessor::Exception(...) in Process()",  // exceptionLog
    0,  // jdfExceptionResult
    true,  // answersAtOnce
    false,  // jobIdsAlways
    JMF_RC_QUEUE_ENTRY_RUNNING,  // onPrinterReturnCode
    &IJDFTicketController::AbortTicket,  // handOver
};

// A job on the printer is answered as not removable here, not as running. Exceptions leave no log
// line, only the result 1. The job ids appear in the answer only if the row has them.
const SQueueEntryCommand REMOVE = {
    L"CRemoveQueueProcessor::Process->Not a valid QID to be aborted",  // noIdLog
    JMFMessageKeys::NO_QUEUEID_DEF_REJ_REMOVE_QUEUEID,  // noIdKey
    L"CRemoveQueueProcessor::Process->Wrong QID. No such job exists",  // noRowLog
    JMFMessageKeys::IN_DB_REJ_REMOVE_QUEUE_ENTRY,  // noRowKey
    nullptr,  // updateFailedLog
    nullptr,  // updateFailedKey
    nullptr,  // successLog
    nullptr,  // unhandledStateLog
    nullptr,  // jdfExceptionLog
    nullptr,  // exceptionLog
    1,  // jdfExceptionResult
    false,  // answersAtOnce
    false,  // jobIdsAlways
    JMF_RC_QUEUE_ENTRY_NOT_REMOVABLE,  // onPrinterReturnCode
    &IJDFTicketController::RemoveTicket,  // handOver
};
} // namespace

CHoldQueueEntryProcessor::CHoldQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CQueueEntryCommandProcessor(ticketController, queueController, HOLD)
{
}

// Only a Waiting entry changes, to Held. A state without a case is passed on: the row stays as it
// is and HoldTicket is still called.
SQueueEntryVerdict CHoldQueueEntryProcessor::Decide(int state) const
{
    switch (state)
    {
    // A suspended entry has already started, as Suspend accepts only running ones, so it is
    // refused like a running one.
    case RUNNING:
    case SUSPENDED:
        return Refused(JMF_RC_QUEUE_ENTRY_RUNNING, JMFMessageKeys::JOB_HOLD_REJ_HOLD_QUERY);
    case WAITING:
        return Accepted(HELD, HELD);
    case HELD:
        return Refused(JMF_RC_QUEUE_ENTRY_ALREADY_IN_STATE, JMFMessageKeys::JOB_HELD_REJ_HOLD_QUERY);
    case COMPLETED:
    case ABORTED:
        return Refused(JMF_RC_QUEUE_ENTRY_CLOSED, JMFMessageKeys::JOB_CLOSED_REJ_HOLD_QUERY);
    default:
        return PassedOn();
    }
}

// PassedOn sets no answerStatus, so the base class would report a state nobody decided on.
void CHoldQueueEntryProcessor::AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                              const TicketTableRecord& row, const SQueueEntryVerdict& verdict)
{
    // An entry handed on unchanged gets no answer.
    if (verdict.kind == SQueueEntryVerdict::ACCEPT)
        CQueueEntryCommandProcessor::AnswerAccepted(response, queueEntryID, row, verdict);
}

CResumeQueueEntryProcessor::CResumeQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CQueueEntryCommandProcessor(ticketController, queueController, RESUME)
{
}

// Undoes Hold and Suspend, each to the state it came from: Hold takes only Waiting entries and
// Suspend only Running ones, so Held goes back to Waiting and Suspended to Running.
SQueueEntryVerdict CResumeQueueEntryProcessor::Decide(int state) const
{
    switch (state)
    {
    case RUNNING:
    case WAITING:
        return Refused(JMF_RC_QUEUE_ENTRY_ALREADY_IN_STATE, JMFMessageKeys::JOB_RESUME_REJ_RESUME_QUERY);
    case HELD:
        return Accepted(WAITING, WAITING);
    case SUSPENDED:
        return Accepted(RUNNING, RUNNING);
    case COMPLETED:
    case ABORTED:
        return Refused(JMF_RC_QUEUE_ENTRY_CLOSED, JMFMessageKeys::JOB_CLOSED_REJ_RESUME_QUERY);
    default:
        return PassedOn();
    }
}

// Tells the state read back from the database, not the verdict's, since an entry passed on has no
// status in its verdict. The job ids still come from the row decided on. Run calls this before the
// hand-over, so what ResumeTicket does is not yet seen.
void CResumeQueueEntryProcessor::AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                                const TicketTableRecord& row, const SQueueEntryVerdict&)
{
    TicketTableRecord now;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(queueEntryID, &now);
    JDF::JDFQueueEntry entry = AppendAnswer(response, queueEntryID, row);
    SetQueueEntryState(entry, now);
}

CSuspendQueueEntryProcessor::CSuspendQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CQueueEntryCommandProcessor(ticketController, queueController, SUSPEND)
{
}

// Only a Running entry can be suspended.
SQueueEntryVerdict CSuspendQueueEntryProcessor::Decide(int state) const
{
    switch (state)
    {
    case UNKNOWN:
        return Refused(JMF_RC_QUEUE_ENTRY_NOT_FOUND);
    case RUNNING:
        return Accepted(SUSPENDED, SUSPENDED);
    case WAITING:
    case HELD:
        // The state is passed along so that the entry already in the answer shows it: a Held entry
        // is refused as not running and still reported as Held.
        return Refused(JMF_RC_QUEUE_ENTRY_NOT_RUNNING, nullptr, state);
    case SUSPENDED:
        return Refused(JMF_RC_QUEUE_ENTRY_ALREADY_IN_STATE, nullptr, state);
    case COMPLETED:
    case ABORTED:
        return Refused(JMF_RC_QUEUE_ENTRY_CLOSED, nullptr, state);
    default:
        // The answered status stays Unknown here, since Refused's default is used.
        return RefusedUnhandled();
    }
}

CAbortQueueProcessor::CAbortQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CQueueEntryCommandProcessor(ticketController, queueController, ABORT)
{
}

// Every state still open leads to Aborted, whether the entry has started or not. If the printer
// holds the job, the base class refuses before this is asked.
SQueueEntryVerdict CAbortQueueProcessor::Decide(int state) const
{
    switch (state)
    {
    case UNKNOWN:
        return Refused(JMF_RC_QUEUE_ENTRY_NOT_FOUND, JMFMessageKeys::NO_MATCHING_QUEUEENTRY_EXIST);
    case RUNNING:
    case WAITING:
    case HELD:
    case SUSPENDED:
        return Accepted(ABORTED, ABORTED);
    case COMPLETED:
        return Refused(JMF_RC_QUEUE_ENTRY_CLOSED, JMFMessageKeys::JOB_CLOSED_REJ_ABORT_QUERY, COMPLETED);
    // A repeated abort is told apart from one that comes after completion: the first is "already
    // in state", the second "closed". Suspend answers "closed" to both.
    case ABORTED:
        return Refused(JMF_RC_QUEUE_ENTRY_ALREADY_IN_STATE, JMFMessageKeys::JOB_ABORTED_REJ_ABORT_QUERY, ABORTED);
    default:
        return RefusedUnhandled();
    }
}

CRemoveQueueProcessor::CRemoveQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CQueueEntryCommandProcessor(ticketController, queueController, REMOVE)
{
}

// Either accepts or refuses and never passes on, so RemoveTicket is called only for an entry
// already marked Removed.
SQueueEntryVerdict CRemoveQueueProcessor::Decide(int state) const
{
    switch (state)
    {
    case WAITING:
    case HELD:
    case COMPLETED:
    case ABORTED:
        // Marked Removed over the state decided on, so that no submission
        // takes it for the printer meanwhile and a start finishes a removal
        // a crash cut short; the row is the controller's to remove.
        return Accepted(REMOVED, REMOVED);
    // Running and Suspended entries end here too. They have to be aborted first: Abort turns
    // Running into Aborted, which the cases above accept.
    default:
        return Refused(JMF_RC_QUEUE_ENTRY_NOT_REMOVABLE, JMFMessageKeys::JOB_REMOVE_REJ_REMOVE_QUERY);
    }
}
