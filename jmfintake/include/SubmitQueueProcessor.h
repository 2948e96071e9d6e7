#pragma once

#include "JobSubmissionProcessor.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"
#include "jdf/MIME.h"

#include <string>
#include <vector>

// Answers SubmitQueueEntry: turns a JDF carried in a MIME package or named
// by URL into a new queue entry. Everything is stored first (the JDFTICKET
// row, then a CONTENT row per content part) and answered last; a failure
// removes what was stored, answers an error and leaves the ticket
// controller alone.
class CSubmitQueueProcessor : public CJobSubmissionProcessor
{
public:
    explicit CSubmitQueueProcessor(IJDFTicketController* ticketController);

    // 0 after a stored submission and after a refused duplicate, 1 after a
    // failed download or store, 8 when the JDF could not be read.
    int Process(JDF::JDFResponse& response, bool isMime) override;

    // Stores the entry and the CONTENT rows of the package's parts 2 and
    // later, then answers; the results of CreateQueueEntryID.
    int CreateNewJobFromMimeMessage(JDF::JDFResponse response, JDF::MIMEMessage* message, JDF::WString& jdfText,
                                    std::vector<std::wstring>& cachedFiles, std::wstring& queueEntryID);
    // The content reference ("cid:...") and file name of part number index.
    void GetContentIDFileName(JDF::MIMEBasicPart* part, JDF::WString& contentID, JDF::WString& fileName, int index);
    // Reads the JDF, refuses a duplicate, stores the JDFTICKET row and, for
    // a URL request, answers: 0 stored, 1 download or store failed, 8 JDF
    // not readable, 12 duplicate.
    int CreateQueueEntryID(JDF::JDFResponse response, std::wstring& queueEntryID, bool isMime);
    // The queue entry status of a printer job status (a row's STATUS).
    static int GetQueueEntryStatus(int printerJobStatus);

private:
    int StoreTicket(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime);
    // Parses the JDF of the request into m_root; false when unreadable
    // (the refusal is then already in the response).
    bool ReadJDF(JDF::JDFResponse& response, bool isMime, std::wstring& jdfText, int& result);
    void TakeDeviceFromTicket();
    void WriteAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID);
    void AppendDeviceQueue(JDF::JDFResponse& response, int maxEntries);
    // Removes the stored rows and answers an error.
    void Withdraw(JDF::JDFResponse& response, const std::wstring& queueEntryID, const std::vector<int>& contentIDs,
                  const std::wstring& reason);

    JDF::JDFDoc m_document;
    JDF::JDFNode m_root;
    JDF::JDFNode m_activeNode;
    bool m_hold = false;
};
