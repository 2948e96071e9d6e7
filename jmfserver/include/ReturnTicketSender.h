#pragma once

#include "JMFSender.h"

#include <string>
#include <vector>

// Returns a finished JDF to its submitter's return URL as a MIME package
// (multipart/related: a ReturnQueueEntry command, then the JDF).
class CReturnTicketSender : public CJMFSender
{
public:
    CReturnTicketSender(const std::wstring& deviceId, const std::wstring& senderId, const std::wstring& url);

    // True when the package was made and the return URL answered with 200;
    // nothing is posted when the package cannot be made. The command names
    // the returned queue entry when queueEntryId is not empty.
    bool SendReturnJDF(const std::wstring& jdf, const std::vector<std::wstring>& completed,
                       const std::vector<std::wstring>& aborted, const std::wstring& queueEntryId = std::wstring());

    // The ID of the command, unique in the process and across processes.
    const std::wstring& GetUniqueID() const { return m_strUniqueID; }

private:
    std::wstring m_strUniqueID;
};
