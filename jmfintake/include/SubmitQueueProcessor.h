#pragma once

#include "JobSubmissionProcessor.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"
#include "jdf/JMFAnswers.h"
#include "jdf/MIME.h"

#include <string>
#include <vector>

class CQueueController;
struct ContentTableRecord;
struct TicketTableRecord;

// Answers SubmitQueueEntry: turns a JDF carried in a MIME package or named
// by URL into a new queue entry. The entry's JDFTICKET row and CONTENT rows
// are stored in one transaction, its files in place before the commit, so
// an entry exists whole or not at all, also after a crash; it is answered
// last. A failure stores nothing, answers an error and leaves the ticket
// controller alone. A duplicate is answered with the entry already stored.
// An entry is stored Held when the submission asks for it, or when its
// device's queue is held (then with Waiting as the state a ResumeQueue
// gives it back).
class CSubmitQueueProcessor : public CJobSubmissionProcessor
{
public:
    // The queue controller (not owned) tells whether a device's queue is
    // held; without one no queue is.
    explicit CSubmitQueueProcessor(IJDFTicketController* ticketController,
                                   CQueueController* queueController = nullptr);

    // 0 after a stored submission and after a refused duplicate, 1 after a
    // failed download or store, 8 when the JDF could not be read.
    int Process(JDF::JDFResponse& response, bool isMime) override;

    // Stores the entry with the CONTENT rows of the package's parts 2 and
    // later, then answers; the results of CreateQueueEntryID.
    int CreateNewJobFromMimeMessage(JDF::JDFResponse response, JDF::MIMEMessage* message, JDF::WString& jdfText,
                                    std::vector<std::wstring>& cachedFiles, std::wstring& queueEntryID);
    // The content reference ("cid:...") and file name of part number index.
    void GetContentIDFileName(JDF::MIMEBasicPart* part, JDF::WString& contentID, JDF::WString& fileName, int index);
    // Reads the JDF, refuses a duplicate (answering the stored entry),
    // stores the JDFTICKET row and answers: 0 stored, 1 download or store
    // failed, 8 JDF not readable, 12 duplicate.
    int CreateQueueEntryID(JDF::JDFResponse response, std::wstring& queueEntryID, bool isMime);
    // The queue entry status of a printer job status (a row's STATUS).
    static JDF::JDFQueueEntry::EnumQueueEntryStatus GetQueueEntryStatus(int printerJobStatus);

private:
    // Stores the entry with its content rows and answers it.
    int StoreAndAnswer(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime,
                       std::vector<ContentTableRecord>& contents);
    int StoreTicket(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime,
                    std::vector<ContentTableRecord>& contents);
    // The state the queue's status gives the entry (shared turn on the
    // queue), the uniqueness check, then the insert, under the submission
    // lock.
    int StoreEntry(JDF::JDFResponse& response, TicketTableRecord& record, std::vector<ContentTableRecord>& contents);
    // Whether duplicates are refused and the job is stored already (its
    // queue entry id in presentID).
    bool IsDuplicate(const TicketTableRecord& record, std::wstring& presentID);
    // Parses the JDF of the request into m_root; false when unreadable
    // (the refusal is then already in the response).
    bool ReadJDF(JDF::JDFResponse& response, bool isMime, std::wstring& jdfText, int& result);
    // The JDFTICKET row of the parsed request.
    TicketTableRecord NewRow(const std::wstring& jdfText);
    // STATE, STATUS and STATUSMSG of a new entry, held or waiting.
    static void SetNewState(TicketTableRecord& record, bool held);
    void TakeDeviceFromTicket();
    void WriteAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID);
    // The QueueEntry of an entry already stored, as its row says.
    void AnswerStoredEntry(JDF::JDFResponse& response, const std::wstring& queueEntryID);
    void AppendDeviceQueue(JDF::JDFResponse& response, int maxEntries);

    // What the submission does between its statements.
    class CStoreSteps;

    JDF::JDFDoc m_document;
    JDF::JDFNode m_root;
    JDF::JDFNode m_activeNode;
    CQueueController* m_queueController;
    // Held as the submission asks, or as its device's queue is.
    bool m_hold = false;
    bool m_heldByQueue = false;
};
