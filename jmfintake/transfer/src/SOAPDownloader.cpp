#include "SOAPDownloader.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "SoapBridge.h"
#include "StringUtils.h"
#include "TransferStop.h"
#include "TransferUrl.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
std::string Narrow(const std::wstring& text) { return StringUtils::stringFromwstring(text); }
} // namespace

SOAPDownloader::SOAPDownloader() { InitDefaultDownLoadPath(); }

bool SOAPDownloader::SplitSoapURL(const std::wstring& url, std::wstring& remotePath)
{
    const size_t slashes = url.find(L"//");
    if (slashes == std::wstring::npos)
        return false;
    const size_t path = url.find(L'/', slashes + 2);
    if (path == std::wstring::npos)
        return false;
    remotePath = url.substr(path + 1);
    return true;
}

bool SOAPDownloader::Target(const std::wstring& url, const std::wstring& folder, const std::wstring& localPath,
                            std::wstring& remotePath, std::wstring& target)
{
    if (url.empty() || TransferUrl::SchemeOf(url) != SCHEME_SOAP || !SplitSoapURL(url, remotePath))
        return false;
    m_strFileName = TransferUrl::SafeBaseName(TransferUrl::PercentDecoded(localPath.empty() ? url : localPath));
    target = TargetFolder(folder) + m_strFileName;
    return !m_strFileName.empty();
}

int SOAPDownloader::WithinMaxBytes(const std::wstring& target)
{
    const std::string file = StringUtils::UTF8FromUni(target);
    struct stat status = {};
    const long long maxBytes = ConfigStore::GetDownloadMaxBytes();
    if (::stat(file.c_str(), &status) != 0 || status.st_size <= maxBytes)
        return TRANSFER_OK;
    m_pLogger->Log(0, L"Inside SOAPDownloader, %s is %d bytes, more than %d", target,
                   static_cast<long long>(status.st_size), maxBytes);
    std::remove(file.c_str());
    return TRANSFER_TOO_LARGE;
}

int SOAPDownloader::DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    std::wstring remotePath;
    std::wstring target;
    if (!Target(url, folder, localPath, remotePath, target))
        return TRANSFER_BAD_URL;
    localPath = target;
    // A stop of the connector interrupts the client's waits.
    const CTransferWatch watch;
    if (watch.IsStopped())
        return TRANSFER_STOPPED;
    if (DownloadFile(Narrow(url).c_str(), target.c_str(), remotePath.c_str()) != 0)
    {
        std::printf("Preview URL%sPreview downloadpath%sPreview Local Path%s",
                    Narrow(TransferUrl::WithoutUserInfo(url)).c_str(), Narrow(folder).c_str(), Narrow(localPath).c_str());
        std::fflush(stdout);
        return UnlessStopped(TRANSFER_SOAP_FAILED);
    }
    return WithinMaxBytes(target);
}

int SOAPDownloader::DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath,
                              void* context, void (*progress)(void*, int))
{
    std::wstring remotePath;
    std::wstring target;
    if (!Target(url, folder, localPath, remotePath, target))
        return TRANSFER_BAD_URL;
    const CTransferWatch watch;
    if (watch.IsStopped())
        return TRANSFER_STOPPED;
    if (DownloadFile2(Narrow(url).c_str(), target.c_str(), remotePath.c_str(), context, progress) != 0)
        return UnlessStopped(TRANSFER_SOAP_FAILED);
    if (const int refused = WithinMaxBytes(target))
        return refused;
    localPath = target;
    std::printf("RTL downloadpath%sRTL Local Path%s", Narrow(folder).c_str(), Narrow(localPath).c_str());
    std::fflush(stdout);
    return TRANSFER_OK;
}
