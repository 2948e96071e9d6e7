#include "HTTPUploader.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "NetStackInterface.h"
#include "StringUtils.h"
#include "TransferUrl.h"

namespace
{
// The position of the "/" that ends the URL's folder: the last one after
// "scheme://"; npos when the URL names no path.
size_t FolderEnd(const std::wstring& url)
{
    const size_t separator = url.find(L"://");
    const size_t last = url.rfind(L'/');
    if (separator == std::wstring::npos || last == std::wstring::npos || last < separator + 3)
        return std::wstring::npos;
    return last;
}

SSecureSessionInfo SessionInfoFromSettings()
{
    SSecureSessionInfo info;
    info.m_strPrivateKeyPath = ConfigStore::GetClientKeyPath();
    info.m_strCertificatePath = ConfigStore::GetClientCertPath();
    info.m_strTrustedCertificatesPath = ConfigStore::GetCACertificatePath();
    info.m_strPassPhrase = ConfigStore::GetClientKeyPassPhrase();
    return info;
}
} // namespace

HTTPUploader::HTTPUploader() { Init(); }

HTTPUploader::~HTTPUploader() = default;

void HTTPUploader::GetFileNameFromURL(const std::wstring& url)
{
    if (url.empty())
        return;
    const size_t end = FolderEnd(url);
    m_strRemoteFileName = end == std::wstring::npos ? L"" : TransferUrl::PercentDecoded(url.substr(end + 1));
    if (end == std::wstring::npos)
        m_pLogger->Log(0, L"HTTPUploader::GetFileNameFromURL()-> failed");
}

int HTTPUploader::UpLoad(const std::wstring& url, const std::wstring& content)
{
    if (url.empty())
        return TRANSFER_BAD_URL;
    GetFileNameFromURL(url);
    // The client gets the folder: it puts the file name after it.
    const size_t end = FolderEnd(url);
    m_pHttpClient.reset(CNetStackInterface::GetInstance()->GetHttpClient(end == std::wstring::npos ? url : url.substr(0, end)));

    const SSecureSessionInfo settings = SessionInfoFromSettings();
    NetworkErrorPtr error(m_pHttpClient->ConnectToServer(&settings));
    if (error)
    {
        m_pLogger->Log(0, L"HTTPUploader::UpLoad->Connecting to the server failed. Error=%d", error->GetErrorCode());
        return HTTP_UPLOAD_CONNECT_FAILED;
    }
    error.reset(m_pHttpClient->Upload(StringUtils::UTF8FromUni(m_strRemoteFileName), StringUtils::UTF8FromUni(content)));
    if (error)
    {
        m_pLogger->Log(0, L"HTTPUploader::UpLoad-> m_pHttpClient->Upload failed. Error=%d", error->GetErrorCode());
        return HTTP_UPLOAD_PUT_FAILED;
    }
    std::string answer;
    error.reset(m_pHttpClient->ReadResponse(answer));
    if (error)
    {
        m_pLogger->Log(0, L"HTTPUploader::UpLoad-> m_pHttpClient->ReadResponse failed. Error=%d",
                       error->GetErrorCode());
        return HTTP_UPLOAD_ANSWER_FAILED;
    }
    return TRANSFER_OK;
}
