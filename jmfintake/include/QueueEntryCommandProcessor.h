#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "TableRecords.h"

#include <string>

class CQueueController;
class IJDFTicketController;
class ITicketDataProvider;

// What a queue entry command does for the entry's STATE.
struct SQueueEntryVerdict
{
    enum EKind
    {
        REFUSE,  // answer ReturnCode and key, change nothing, call nobody
        ACCEPT,  // store newState, answer, call the controller
        PASS_ON  // change nothing, answer as accepted, call the controller
    };

    EKind kind = REFUSE;
    int returnCode = 0;
    const wchar_t* key = nullptr;  // the refusal's Comment; none when null
    int newState = -1;
    // The QueueEntry Status of the answer (for the commands that answer at
    // once, also of a refusal).
    int answerStatus = -1;
    // A STATE the command does not know: logged as an error first.
    bool unhandled = false;
};

// The texts and habits of one queue entry command.
struct SQueueEntryCommand
{
    const wchar_t* noIdLog;
    const wchar_t* noIdKey;
    const wchar_t* noRowLog;
    // Follows "IDS_FAIL_FIND_QUEUEID" and the id in the Comment; null
    // answers without a Comment.
    const wchar_t* noRowKey;
    const wchar_t* updateFailedLog;
    const wchar_t* updateFailedKey;    // null: no Comment
    const wchar_t* successLog;         // null: none
    const wchar_t* unhandledStateLog;  // null: none
    // After an exception of the JDF library, with its message for "%s";
    // null: exceptionLog.
    const wchar_t* jdfExceptionLog;
    const wchar_t* exceptionLog;  // null: none
    int jdfExceptionResult;
    // The Queue and QueueEntry are written once the row is read, whatever
    // is decided; otherwise only on acceptance.
    bool answersAtOnce;
    // JobID and JobPartID are written also when empty.
    bool jobIdsAlways;
    // The ReturnCode of the refusal while the printer holds the entry's job,
    // which the printer cannot carry the command out on; 0 for a command
    // that goes on.
    int onPrinterReturnCode;
    void (IJDFTicketController::*handOver)(std::wstring& queueEntryID);
};

// Base of the commands that act on one queue entry (HoldQueueEntry,
// ResumeQueueEntry, SuspendQueueEntry, AbortQueueEntry, RemoveQueueEntry).
// Process reads the entry's id from the QueueEntryDef in the Command or,
// without one, from the QueueEntryDef of the command's parameters'
// QueueFilter (HoldQueueEntryParams and the like), reads the entry's
// JDFTICKET row, lets the command decide by the row's STATE (Waiting for
// an entry that only waits for its print server to come back), stores the
// new STATE (the old one goes to PREVSTATE) only over the row it decided
// on (deciding again when the row moved meanwhile), answers with the
// device's Queue (its status included) and the entry, and last hands the
// id to the ticket controller. A refused
// command, or one whose STATE could not be stored, is answered with its
// ReturnCode and an Error Notification and changes nothing. A command the
// printer cannot carry out is refused while the printer holds the entry's
// job (being loaded, loaded and not finished), saying that it must be
// stopped there.
class CQueueEntryCommandProcessor : public CRequestProcessor
{
public:
    // 0 once the command was decided (accepted or refused); 1 after an
    // exception (jdfExceptionResult after one of the JDF library).
    int Process(JDF::JDFResponse& response, bool isMime) override;

protected:
    CQueueEntryCommandProcessor(IJDFTicketController* ticketController, CQueueController* queueController,
                                const SQueueEntryCommand& command);

    virtual SQueueEntryVerdict Decide(int state) const = 0;
    // Writes the answer of an accepted or passed-on command. By default the
    // Queue and QueueEntry with the verdict's Status.
    virtual void AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                const TicketTableRecord& row, const SQueueEntryVerdict& verdict);
    // Appends the Queue of the kept device with the entry.
    JDF::JDFQueueEntry AppendAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                    const TicketTableRecord& row) const;

private:
    enum class EStore
    {
        Stored,    // decided, and an accepted new STATE written
        OnPrinter, // refused: the printer holds the job
        NotStored  // the new STATE could not be written
    };
    int Run(JDF::JDFResponse& response);
    // Refuses a command the printer cannot carry out while it holds the
    // job, else decides by the row's STATE and stores an accepted new
    // STATE, only over the row decided on (its STATE, and the printer not
    // holding the job); a row that changed meanwhile is read and decided
    // again (row then holds it).
    EStore DecideAndStore(ITicketDataProvider& tickets, const std::wstring& queueEntryID, TicketTableRecord& row,
                          SQueueEntryVerdict& verdict) const;
    void Refuse(JDF::JDFResponse& response, int returnCode, const wchar_t* key) const;

    IJDFTicketController* m_ticketController;
    CQueueController* m_queueController;
    const SQueueEntryCommand& m_command;
};
