#include "JMFSender.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "NetStackInterface.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"

namespace
{

// The TLS settings of a send: the trusted certificates always, the client
// certificate and key only for a configured PNI that is not this host.
SSecureSessionInfo SessionInfoFromSettings()
{
    SSecureSessionInfo info;
    info.m_strTrustedCertificatesPath = ConfigStore::GetCACertificatePath();
    const std::wstring pniUrl = ConfigStore::GetPniUrl();
    if (!pniUrl.empty() && pniUrl.find(L"localhost") == std::wstring::npos)
    {
        info.m_strPrivateKeyPath = ConfigStore::GetClientKeyPath();
        info.m_strCertificatePath = ConfigStore::GetClientCertPath();
        info.m_strPassPhrase = ConfigStore::GetClientKeyPassPhrase();
    }
    return info;
}

} // namespace

CJMFSender::CJMFSender(const std::wstring& deviceId, const std::wstring&, const std::wstring& url)
    : m_strDeviceID(deviceId)
    , m_strSenderID(ConfigStore::GetAgentSenderID())
    , m_strURL(url)
    , m_pHttpClient(CNetStackInterface::GetInstance()->GetHttpClient(url))
    , m_logger(Logger::Initialise())
{
    m_pHttpClient->SetTimeOut(ConfigStore::GetPostTimeout());
}

CJMFSender::~CJMFSender() = default;

bool CJMFSender::Send(const std::wstring& jmf, const std::string& contentType)
{
    m_logger->Log(5, L"Inside CJMFSender::Send");
    const int jmfLogLevel = ConfigStore::LoggingJMFRequired();
    if (jmfLogLevel != 0)
    {
        const wchar_t* baseName =
            jmf.find(L"SignalStatus") != std::wstring::npos ? L"ResponseStatusSignal" : L"JMFSignalSender";
        m_logger->RecordFile(jmfLogLevel, ConfigStore::GetJMFResponsePath(), baseName,
                             WithoutUrlUserInfo(StringUtils::UTF8FromUni(jmf)));
    }
    const bool sent = Post(StringUtils::UTF8FromUni(jmf), contentType, jmf);
    m_logger->Log(5, L"Exiting CJMFSender::Send");
    return sent;
}

bool CJMFSender::Post(const std::string& body, const std::string& contentType, const std::wstring& what)
{
    const SSecureSessionInfo info = SessionInfoFromSettings();
    NetworkErrorPtr error(m_pHttpClient->ConnectToServer(&info));
    if (error)
    {
        m_logger->Log(5, L"CJMFSender::Send->Connecting to the server failed. Error=%d ExError=%s",
                      error->GetErrorCode(), error->GetExtendedError());
        return false;
    }
    error.reset(contentType.empty() ? m_pHttpClient->Send(body) : m_pHttpClient->SendWithContentType(body, contentType));
    if (error)
    {
        m_logger->Log(5, L"CJMFSender::Send-> m_pHttpClient->Send failed. Error=%d ExError=%s for signal = %s",
                      error->GetErrorCode(), error->GetExtendedError(), what);
        return false;
    }
    std::string answer;
    error.reset(m_pHttpClient->ReadResponse(answer));
    if (error)
    {
        m_logger->Log(5, L"CJMFSender::Send-> m_pHttpClient->ReadResponse failed. Error=%d ExError=%s",
                      error->GetErrorCode(), error->GetExtendedError());
        return false;
    }
    m_logger->Log(5, L"CJMFSender::Send-> Sending successful for signal = %s", what);
    m_strResponse = StringUtils::UniFromUTF8(answer);
    return true;
}

void CJMFSender::SetTimeOut(int seconds)
{
    m_pHttpClient->SetTimeOut(seconds);
}

void CJMFSender::Cut()
{
    m_pHttpClient->Cut();
}

void CJMFSender::GetResponse(std::wstring& response) const
{
    response = m_strResponse;
}
