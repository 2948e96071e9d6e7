/*
 * Fetches one file from an FTP server into a local folder. The URL is split into the inherited
 * fields, which then drive login, change of directory, listing and retrieval on one control
 * connection. The data goes through CFtpRetrieval into the shared Read, which writes the target.
 */
#include "FTPDownloader.h"

#include "ConfigStore.h"
#include "FtpLogin.h"
#include "FtpRetrieval.h"
#include "Logger.h"
#include "TransferStop.h"
#include "TransferUrl.h"

#include <wx/protocol/ftp.h>

#include <memory>

namespace
{
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes behind the inserted text, so a replacement is not scanned again; from
    // must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

FTPDownloader::FTPDownloader() { InitDefaultDownLoadPath(); }

void FTPDownloader::DecodeURL(const std::wstring& url)
{
    // A URL that cannot be split leaves the fields as they were. The directory is taken without a
    // leading slash, so it counts from the login directory.
    TransferUrl::SFtpLocation location;
    if (TransferUrl::SplitFtpUrl(url, location))
        TakeParts(location, false);
}

int FTPDownloader::DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    return UnlessStopped(Fetch(url, folder, localPath));
}

int FTPDownloader::Fetch(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    if (url.empty() || TransferUrl::SchemeOf(url) != SCHEME_FTP)
        return TRANSFER_BAD_URL;
    std::wstring spaced = url;
    ReplaceAll(spaced, L"%20", L" ");
    DecodeURL(spaced);
    // The log gets this form of the URL, without user and password.
    const std::wstring shownUrl = TransferUrl::WithoutUserInfo(url);

    // The control and the data connection: a stop of the connector ends
    // every wait.
    const CTransferWatch watch;
    if (watch.IsStopped())
        return TRANSFER_STOPPED;
    wxFTP ftp;
    // The protocol object takes ownership of the log, so replies stays valid as long as ftp does.
    auto* replies = new CFtpReplyLog;
    ftp.SetLog(replies);
    if (const int error = ConnectFtp(ftp, m_strUser, m_strPassword, m_strHost, m_strPort))
    {
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.Connect() failed= %d (%s)", error, shownUrl);
        return error;
    }
    int result = TRANSFER_OK;
    if (!m_strDirectory.empty() && !ftp.ChDir(m_strDirectory))
        result = ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : wxPROTO_NOFILE;
    // "." and ".." name no file.
    const std::wstring name = TransferUrl::SafeBaseName(m_strFileName);
    if (name.empty() || !FtpListsFile(ftp, m_strFileName, ConfigStore::GetSocketTimeout()))
    {
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.FileExists() failed= %d (%s)", TRANSFER_BAD_URL,
                       shownUrl);
        return TRANSFER_BAD_URL;
    }
    if (result != TRANSFER_OK)
        return result;

    // Only the local path uses the reduced name; the server is asked for the name as the URL gave
    // it.
    const std::wstring target = TargetFolder(folder) + name;
    localPath = target;
    std::unique_ptr<wxInputStream> data(ftp.GetInputStream(m_strFileName));
    if (!data || !data->IsOk())
    {
        const int error = ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : wxPROTO_STREAMING;
        m_pLogger->Log(0, L"Inside FTPDownloader::DownLoad, ftp.GetInputStream() failed= %d (%s)", error, shownUrl);
        return error;
    }
    // The retrieval takes over the data stream. Declared after ftp and using its control
    // connection, it is destroyed first, as it must be.
    CFtpRetrieval in(ftp, data.release(), *replies, ConfigStore::GetSocketTimeout());
    return Read(&in, target);
}

int FTPDownloader::DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void*,
                             void (*)(void*, int))
{
    return DownLoad(url, folder, localPath);
}
