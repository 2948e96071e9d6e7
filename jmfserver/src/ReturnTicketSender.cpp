#include "ReturnTicketSender.h"

#include "ConfigStore.h"
#include "HttpConstants.h"
#include "JMFMimePackMaker.h"
#include "Logger.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"

#include "jdf/Streams.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace
{

// "_" + start time + process id + a count: never repeated in a process, and
// apart from another process's ids.
std::wstring NewUniqueID()
{
    static const std::wstring prefix =
        L"_" + std::to_wstring(std::time(nullptr)) + L"_" + std::to_wstring(getpid()) + L"_";
    static std::atomic<unsigned long> counter{0};
    return prefix + std::to_wstring(++counter);
}

} // namespace

CReturnTicketSender::CReturnTicketSender(const std::wstring& deviceId, const std::wstring& senderId,
                                         const std::wstring& url)
    : CJMFSender(deviceId, senderId, url)
    , m_strUniqueID(NewUniqueID())
{
}

bool CReturnTicketSender::SendReturnJDF(const std::wstring& jdf, const std::vector<std::wstring>& completed,
                                        const std::vector<std::wstring>& aborted, const std::wstring& queueEntryId)
{
    m_logger->Log(5, L"CReturnTicketSender::SendReturnJDF Creating mime");
    CJMFMimePackMaker maker;
    maker.Init(m_strUniqueID, m_strSenderID, m_strDeviceID, completed, aborted);
    maker.SetQueueEntryID(queueEntryId);
    maker.SetJDF(StringUtils::UTF8FromUni(jdf));
    std::unique_ptr<JDF::MIMEMessage> message(maker.MakeMime());
    if (!message)
        return false;
    m_logger->Log(5, L"CReturnTicketSender::SendReturnJDF Mime Created done");

    // The multipart body goes out as the request body; its type, boundary
    // and root part's type as the request's content type.
    std::string package;
    std::string contentType;
    try
    {
        const auto* multipart = dynamic_cast<const JDF::MIMEMultiPart*>(message->getBody(false));
        JDF::ByteArrayOutputStream out(2048);
        multipart->putByteStream(out);
        package = out.toByteArray();
        contentType = std::string(HttpConstants::MIME_TYPE) + "; boundary=\"" + multipart->getBoundary() +
                      "\"; type=\"" + HttpConstants::JMF_TYPE + "\"";
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"CReturnTicketSender::SendReturnJDF->Failed while converting to mime package");
        return false;
    }
    m_logger->Log(5, L"CReturnTicketSender::SendReturnJDF All set to return mime back to Agent");

    if (ConfigStore::LoggingJMFRequired() != 0)
        m_logger->RecordFile(1, ConfigStore::GetJMFResponsePath(), L"MIME_ReturnQ", WithoutUrlUserInfo(package));
    return Post(package, contentType, L"ReturnQueueEntry package " + m_strUniqueID);
}
