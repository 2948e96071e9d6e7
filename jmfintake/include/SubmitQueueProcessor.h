#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"
#include "jdf/MIME.h"

#include <memory>
#include <string>
#include <vector>

class CRequestDownloadFolder;
class IJDFTicketController;

// Answers SubmitQueueEntry: turns a JDF carried in a MIME package or named
// by URL into a new queue entry. Everything is stored first (the JDFTICKET
// row, then a CONTENT row per content part) and answered last; a failure
// removes what was stored, answers an error and leaves the ticket
// controller alone.
class CSubmitQueueProcessor : public CDefaultJMFCommandProcessor
{
public:
    explicit CSubmitQueueProcessor(IJDFTicketController* ticketController);
    ~CSubmitQueueProcessor() override;

    // Keeps the message, the device ID and the sender ID; returns 1.
    int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) override;
    // Keeps the JDF text, the cache files of parts 2 and later (in part
    // order) and the decoded package; returns 1.
    int AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                          JDF::MIMEMessage* message) override;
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
    // Whether a downloaded JDF may be read whole: not larger than a text
    // body may be.
    bool FitsTextBound(const std::wstring& path);
    // Moves the downloaded JDF of a stored entry into the JDF folder;
    // refused submissions leave theirs to be removed with the request's
    // folder.
    void KeepDownloadedJDF(const std::wstring& queueEntryID);
    void TakeDeviceFromTicket();
    void WriteAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID);
    void AppendDeviceQueue(JDF::JDFResponse& response, int maxEntries);
    // Removes the stored rows and answers an error.
    void Withdraw(JDF::JDFResponse& response, const std::wstring& queueEntryID, const std::vector<int>& contentIDs,
                  const std::wstring& reason);

    IJDFTicketController* m_ticketController;
    JDF::WString m_jdfText;
    std::vector<std::wstring> m_cachedFiles;
    JDF::MIMEMessage* m_mimeMessage = nullptr;
    std::unique_ptr<CRequestDownloadFolder> m_downloadFolder;
    std::wstring m_downloadedPath;
    JDF::JDFDoc m_document;
    JDF::JDFNode m_root;
    JDF::JDFNode m_activeNode;
    bool m_hold = false;
};
