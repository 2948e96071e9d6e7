/*
 * Runs a command on one queue entry, from the Command message to the answer. Run finds the named
 * entry and its row, DecideAndStore lets the derived class's Decide judge the state and writes the
 * new one, and the ticket controller gets the id last. What differs between commands lies in
 * Decide and in the SQueueEntryCommand table of texts, return codes and switches. The row is
 * passed by reference, so after a retry it is the one last decided on.
 */
#include "QueueEntryCommandProcessor.h"

#include "DataAccessProvider.h"
#include "IJDFTicketController.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "Logger.h"
#include "ProcessResults.h"
#include "QueueEntryState.h"

#include <optional>

namespace
{
// Decisions over a state that keeps changing before the write is refused.
constexpr int MAX_DECISIONS = 3;

// Null when there is no data access; Run then treats the entry as missing.
ITicketDataProvider* TicketProvider()
{
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    return access ? access->GetTicketDataProvider() : nullptr;
}

const wchar_t* const QUEUE_ENTRY_ID = L"QueueEntryID";

// The id of the entry the command names: the QueueEntryDef in the Command
// (JDF 1.3) first, else the one in the QueueFilter of the command's
// parameters (HoldQueueEntryParams, AbortQueueEntryParams and the like);
// nothing when neither carries one.
std::optional<std::wstring> NamedQueueEntryID(const JDF::JDFMessage& command)
{
    const JDF::KElement direct = command.GetQueueEntryDef(0);
    if (direct.HasAttribute(QUEUE_ENTRY_ID))
        return direct.GetAttribute(QUEUE_ENTRY_ID);
    const JDF::KElement filtered =
        command.GetElement(command.GetType() + L"Params").GetElement(L"QueueFilter").GetElement(L"QueueEntryDef");
    if (filtered.HasAttribute(QUEUE_ENTRY_ID))
        return filtered.GetAttribute(QUEUE_ENTRY_ID);
    return std::nullopt;
}
} // namespace

CQueueEntryCommandProcessor::CQueueEntryCommandProcessor(IJDFTicketController* ticketController,
                                                         CQueueController* queueController,
                                                         const SQueueEntryCommand& command)
    : m_ticketController(ticketController), m_queueController(queueController), m_command(command)
{
}

// Exceptions end here and become a result. For a JDF exception the result comes from the command's
// table, so it may count as done; any other exception gives RESULT_FAILED.
int CQueueEntryCommandProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        return Run(response);
    }
    catch (const JDF::Exception& error)
    {
        // Only jdfExceptionLog has a place for the exception's message. The general text stands in
        // for it, and a command with neither logs nothing.
        if (m_command.jdfExceptionLog)
            m_logger->Log(0, m_command.jdfExceptionLog, error.getMessage());
        else if (m_command.exceptionLog)
            m_logger->Log(0, m_command.exceptionLog);
        return m_command.jdfExceptionResult;
    }
    catch (...)
    {
        if (m_command.exceptionLog)
            m_logger->Log(0, m_command.exceptionLog);
        return RESULT_FAILED;
    }
}

int CQueueEntryCommandProcessor::Run(JDF::JDFResponse& response)
{
    const std::optional<std::wstring> namedID = NamedQueueEntryID(m_message);
    if (!namedID)
    {
        m_logger->Log(5, m_command.noIdLog);
        Refuse(response, JMF_RC_INSUFFICIENT_PARAMETERS, m_command.noIdKey);
        return RESULT_DONE;
    }
    std::wstring queueEntryID = *namedID;

    ITicketDataProvider* tickets = TicketProvider();
    TicketTableRecord row;
    // A failed read is kept apart from a missing row, so that an entry is not reported as unknown
    // only because the database did not answer.
    const ERowRead read = tickets ? tickets->ReadTicketRecord(queueEntryID, &row) : ERowRead::Missing;
    if (read == ERowRead::Failed)
    {
        RefuseUnreadEntry(response, m_logger, L"CQueueEntryCommandProcessor", queueEntryID);
        return RESULT_DONE;
    }
    if (read == ERowRead::Missing)
    {
        m_logger->Log(5, m_command.noRowLog);
        // The text is put together from a prefix, the id and the command's key. It is held in a
        // local because Refuse gets only a pointer into it; a command without a key is refused
        // with the bare return code.
        const std::wstring comment =
            m_command.noRowKey ? JMFMessageKeys::FAIL_FIND_QUEUEID + queueEntryID + m_command.noRowKey : L"";
        Refuse(response, JMF_RC_QUEUE_ENTRY_NOT_FOUND, m_command.noRowKey ? comment.c_str() : nullptr);
        return RESULT_DONE;
    }

    JDF::JDFQueueEntry entry;
    // Such a command puts the entry into the answer before anything is decided, so a later refusal
    // carries it too. The others add it only on acceptance.
    if (m_command.answersAtOnce)
        entry = AppendAnswer(response, queueEntryID, row);
    SQueueEntryVerdict verdict;
    const EStore stored = DecideAndStore(*tickets, queueEntryID, row, verdict);
    if (stored == EStore::OnPrinter)
    {
        m_logger->Log(3, L"CQueueEntryCommandProcessor: queue entry %s is on the printer, the command is refused",
                      queueEntryID);
        // The state comes from the row, not from the verdict, which is still unset if the first
        // check found the job on the printer.
        if (m_command.answersAtOnce)
            SetQueueEntryState(entry, row);
        Refuse(response, m_command.onPrinterReturnCode, JMFMessageKeys::STOP_JOB_AT_PRINTER);
        return RESULT_DONE;
    }
    if (verdict.unhandled && m_command.unhandledStateLog)
        m_logger->Log(0, m_command.unhandledStateLog);
    if (m_command.answersAtOnce)
        SetQueueEntryState(entry, verdict.answerStatus);
    // Stored also stands for "nothing had to be written", so a refusal shows only in the verdict
    // and must be tested before the hand-over.
    if (verdict.kind == SQueueEntryVerdict::REFUSE)
    {
        Refuse(response, verdict.returnCode, verdict.key);
        return RESULT_DONE;
    }
    if (stored == EStore::NotStored)
    {
        m_logger->Log(5, m_command.updateFailedLog);
        // The answer tells the state the entry kept.
        if (m_command.answersAtOnce)
            SetQueueEntryState(entry, row);
        Refuse(response, JMF_RC_GENERAL_ERROR, m_command.updateFailedKey);
        return RESULT_DONE;
    }

    if (m_command.successLog)
        m_logger->Log(5, m_command.successLog);
    // The state is stored and the answer built before the controller hears of the entry, and an
    // entry passed on unchanged is handed over as well. handOver is a pointer to a controller
    // method, for example HoldTicket for Hold.
    if (!m_command.answersAtOnce)
        AnswerAccepted(response, queueEntryID, row, verdict);
    (m_ticketController->*m_command.handOver)(queueEntryID);
    return RESULT_DONE;
}

// OnPrinter means the printer has the job and the command may not touch it. Stored means the
// verdict stands, whether or not it needed a write. NotStored means an accepted change could not
// be written.
CQueueEntryCommandProcessor::EStore CQueueEntryCommandProcessor::DecideAndStore(ITicketDataProvider& tickets,
                                                                               const std::wstring& queueEntryID,
                                                                               TicketTableRecord& row,
                                                                               SQueueEntryVerdict& verdict) const
{
    // The printer, a task or another command may change the row after it
    // was read: the new state is written only over the row decided on, in
    // one transaction with the check, and a row that moved meanwhile is
    // decided again.
    const bool printerRefuses = m_command.onPrinterReturnCode != 0;
    // Example for Hold: the row read says Waiting, so Held is to be written, but the entry is
    // Running by then. The write is turned down, the row is read again, and the second decision
    // refuses the command.
    for (int decision = 1;; ++decision)
    {
        if (printerRefuses && PrinterHoldsJob(row))
            return EStore::OnPrinter;
        verdict = Decide(CommandState(row));
        if (verdict.kind != SQueueEntryVerdict::ACCEPT)
            return EStore::Stored;
        const bool written = tickets.ChangeTicketIf(queueEntryID, [&](const TicketTableRecord& now,
                                                                      TicketTableRecord& change) {
            // Checked against the row as it is at the write. The printer test is repeated because
            // the printer may have taken the job without a change of state.
            if (now.m_state != row.m_state || (printerRefuses && PrinterHoldsJob(now)))
                return false;
            change.m_state = verdict.newState;
            return true;
        });
        if (written)
            return EStore::Stored;
        TicketTableRecord now;
        // Gives up after the last decision, when the row cannot be read again, or when nothing
        // that matters has changed. In that last case the write itself failed, and deciding again
        // would give the same verdict.
        if (decision == MAX_DECISIONS || !tickets.GetTicketRecord(queueEntryID, &now)
            || (now.m_state == row.m_state && !(printerRefuses && PrinterHoldsJob(now))))
            return EStore::NotStored;
        m_logger->Log(3, L"Queue entry %s changed from %d to %d while a command was decided", queueEntryID,
                      row.m_state, now.m_state);
        row = now;
    }
}

// Used by commands that do not answer at once; a derived class replaces it when the verdict's
// status is not what it wants to tell.
void CQueueEntryCommandProcessor::AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                                 const TicketTableRecord& row, const SQueueEntryVerdict& verdict)
{
    JDF::JDFQueueEntry entry = AppendAnswer(response, queueEntryID, row);
    SetQueueEntryState(entry, verdict.answerStatus);
}

JDF::JDFQueueEntry CQueueEntryCommandProcessor::AppendAnswer(JDF::JDFResponse& response,
                                                             const std::wstring& queueEntryID,
                                                             const TicketTableRecord& row) const
{
    JDF::JDFQueue queue = AppendAnswerQueue(response, m_deviceID, m_queueController);
    JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
    entry.SetQueueEntryID(queueEntryID);
    // With jobIdsAlways an empty job id is still written as an attribute; otherwise it is left
    // out. The part id follows the same rule.
    if (m_command.jobIdsAlways || !row.m_jobId.empty())
        entry.SetJobID(row.m_jobId);
    if (m_command.jobIdsAlways || !row.m_jobPartId.empty())
        entry.SetJobPartID(row.m_jobPartId);
    return entry;
}

void CQueueEntryCommandProcessor::Refuse(JDF::JDFResponse& response, int returnCode, const wchar_t* key) const
{
    if (key)
        AnswerRefusal(response, returnCode, key);
    else
        AnswerRefusal(response, returnCode);
}
