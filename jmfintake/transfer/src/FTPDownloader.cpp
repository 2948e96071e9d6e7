#include "FTPDownloader.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "TransferUrl.h"

#include <wx/protocol/ftp.h>
#include <wx/sckaddr.h>

#include <memory>

namespace
{
const wchar_t FTP_PREFIX[] = L"ftp://";
// A server that stops answering fails the download instead of holding the
// caller for wx's default of ten minutes.
constexpr long FTP_REPLY_TIMEOUT_SECONDS = 30;

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

FTPDownloader::FTPDownloader() { InitDefaultDownLoadPath(); }

void FTPDownloader::DecodeURL(const std::wstring& url)
{
    if (TransferUrl::SchemeOf(url) != SCHEME_FTP)
        return;
    const std::wstring rest = url.substr(std::size(FTP_PREFIX) - 1);
    const size_t slash = rest.find(L'/');
    const std::wstring authority = slash == std::wstring::npos ? rest : rest.substr(0, slash);
    const std::wstring path = slash == std::wstring::npos ? rest : rest.substr(slash + 1);

    const size_t at = authority.rfind(L'@');
    const std::wstring userInfo = at == std::wstring::npos ? L"" : authority.substr(0, at);
    const std::wstring hostPart = at == std::wstring::npos ? authority : authority.substr(at + 1);
    if (!userInfo.empty())
    {
        const size_t colon = userInfo.find(L':');
        m_strUser = userInfo.substr(0, colon);
        m_strPassword = colon == std::wstring::npos ? ConfigStore::GetFTPDefaultPassword() : userInfo.substr(colon + 1);
    }
    const size_t colon = hostPart.find(L':');
    m_strHost = hostPart.substr(0, colon);
    if (colon != std::wstring::npos)
        m_strPort = hostPart.substr(colon + 1);

    const size_t last = path.rfind(L'/');
    if (last == std::wstring::npos)
        m_strFileName = path;
    else
    {
        m_strDirectory = path.substr(0, last);
        m_strFileName = path.substr(last + 1);
    }
}

int FTPDownloader::DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    if (url.empty() || TransferUrl::SchemeOf(url) != SCHEME_FTP)
        return TRANSFER_BAD_URL;
    std::wstring spaced = url;
    ReplaceAll(spaced, L"%20", L" ");
    DecodeURL(spaced);
    const std::wstring shownUrl = TransferUrl::WithoutUserInfo(url);

    wxFTP ftp;
    ftp.SetFlags(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
    ftp.SetTimeout(FTP_REPLY_TIMEOUT_SECONDS);
    if (!m_strUser.empty())
        ftp.SetUser(m_strUser);
    if (!m_strPassword.empty())
        ftp.SetPassword(m_strPassword);
    wxIPV4address address;
    if (!address.Hostname(m_strHost) || !address.Service(m_strPort) || !ftp.Connect(address, true))
    {
        const int error = ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : wxPROTO_CONNERR;
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.Connect() failed= %d (%s)", error, shownUrl);
        return error;
    }
    int result = TRANSFER_OK;
    if (!m_strDirectory.empty() && !ftp.ChDir(m_strDirectory))
        result = ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : wxPROTO_NOFILE;
    // "." and ".." name no file; listing them can leave wx reading for ever.
    const std::wstring name = TransferUrl::SafeBaseName(m_strFileName);
    if (name.empty() || !ftp.FileExists(m_strFileName))
    {
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.FileExists() failed= %d (%s)", TRANSFER_BAD_URL,
                       shownUrl);
        return TRANSFER_BAD_URL;
    }
    if (result != TRANSFER_OK)
        return result;

    const std::wstring target = TargetFolder(folder) + name;
    localPath = target;
    std::unique_ptr<wxInputStream> in(ftp.GetInputStream(m_strFileName));
    if (!in || !in->IsOk())
    {
        const int error = ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : wxPROTO_STREAMING;
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.GetInputStream() failed= %d (%s)", error, shownUrl);
        return error;
    }
    return Read(in.get(), target);
}

int FTPDownloader::DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void*,
                             void (*)(void*, int))
{
    return DownLoad(url, folder, localPath);
}
