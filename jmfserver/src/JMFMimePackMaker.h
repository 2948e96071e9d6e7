#pragma once

#include "jdf/JDFDoc.h"
#include "jdf/MIME.h"

#include <string>
#include <vector>

class Logger;

// Builds the MIME package that returns a finished JDF: a multipart/related
// body whose first part is a ReturnQueueEntry command and whose second part
// is the JDF, named by the command's URL "cid:" + its Content-ID.
class CJMFMimePackMaker
{
public:
    CJMFMimePackMaker();
    virtual ~CJMFMimePackMaker();

    // uniqueId: the command's ID and the base of the Content-IDs; an empty
    // senderId gives "DOR Urezizezo"; an empty deviceId leaves DeviceID out.
    void Init(const std::wstring& uniqueId, const std::wstring& senderId, const std::wstring& deviceId,
              const std::vector<std::wstring>& completed, const std::vector<std::wstring>& aborted);
    // The JDF document as UTF-8 text.
    void SetJDF(const std::string& jdf);
    // The returned queue entry, which JMF requires of a ReturnQueueEntry
    // (left out when empty).
    void SetQueueEntryID(const std::wstring& queueEntryId) { m_strQueueEntryID = queueEntryId; }
    // The package (owned by the caller), or null when the JDF does not parse
    // or a part could not be made.
    JDF::MIMEMessage* MakeMime();

    // unique id + "@" + the host's domain.
    std::wstring GetNewCID() const;
    const std::wstring& GetJDFContentID() const { return m_strJDFContentID; }

private:
    bool CreateReturnURLJMF();
    bool CreateSubmissionJDF(const JDF::JDFDoc& jdf);

    std::wstring m_strUniqueID;
    JDF::MIMEMultiPart* m_pMultiPart = nullptr;
    std::wstring m_strJMFContentID;
    std::wstring m_strJDFContentID;
    std::wstring m_strSenderID;
    std::wstring m_strDeviceID;
    std::wstring m_strQueueEntryID;
    std::string m_strJDF;
    std::vector<std::wstring> m_completed;
    std::vector<std::wstring> m_aborted;
    Logger* m_logger;
};
