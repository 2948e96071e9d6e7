#include "FTPUploader.h"

#include "FtpLogin.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TransferUrl.h"

#include <wx/protocol/ftp.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

FTPUploader::FTPUploader() { Init(); }

void FTPUploader::DecodeURL(const std::wstring& url)
{
    TransferUrl::SFtpLocation location;
    if (TransferUrl::SplitFtpUrl(url, location) && location.m_bHasPath)
        TakeParts(location, true);
}

int FTPUploader::UpLoad(const std::wstring& url, const std::wstring& content)
{
    if (url.empty())
        return TRANSFER_BAD_URL;
    DecodeURL(url);
    const std::wstring shownUrl = TransferUrl::WithoutUserInfo(url);
    // "." and ".." name no file, and a name with a path or control
    // characters is none either.
    if (m_strHost.empty() || m_strFileName.empty() || TransferUrl::SafeBaseName(m_strFileName) != m_strFileName)
    {
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, no file to store in %s", shownUrl);
        return TRANSFER_BAD_URL;
    }
    // The local file is only ever the plain name inside the upload folder
    // (as UTF-8 bytes: a wide path would need a locale).
    const fs::path local =
        fs::path(StringUtils::UTF8FromUni(m_strUploadFolder)) / StringUtils::UTF8FromUni(m_strFileName);
    const std::wstring localText = StringUtils::UniFromUTF8(local.string());
    std::error_code failed;
    if (content.empty() && (m_strUploadFolder.empty() || !fs::is_regular_file(local, failed)))
    {
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, no local file %s to send", localText);
        return TRANSFER_SOURCE_FAILED;
    }

    wxFTP ftp;
    if (const int error = ConnectFtp(ftp, m_strUser, m_strPassword, m_strHost, m_strPort))
    {
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, ftp.Connect() failed= %d (%s)", error, shownUrl);
        return error;
    }
    ftp.SetBinary();
    if (!m_strDirectory.empty() && !ftp.ChDir(m_strDirectory))
    {
        const int error = FtpError(ftp, wxPROTO_NOFILE);
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, ftp.ChDir() failed= %d (%s)", error, shownUrl);
        return error;
    }
    // Whether the old file could be removed does not matter: the store
    // below replaces it or fails.
    if (ftp.FileExists(m_strFileName))
        ftp.RmFile(m_strFileName);

    std::unique_ptr<wxOutputStream> out(ftp.GetOutputStream(m_strFileName));
    if (!out || !out->IsOk())
    {
        const int error = FtpError(ftp, wxPROTO_STREAMING);
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, ftp.GetOutputStream() failed= %d (%s)", error, shownUrl);
        return error;
    }
    int result = TRANSFER_OK;
    long long sent = -1;
    if (!content.empty())
    {
        const std::string bytes = StringUtils::UTF8FromUni(content);
        if (out->Write(bytes.data(), bytes.size()).LastWrite() == bytes.size())
            sent = static_cast<long long>(bytes.size());
    }
    else if (Write(out.get(), localText))
        sent = static_cast<long long>(fs::file_size(local, failed));
    else
        result = TRANSFER_SOURCE_FAILED;
    // Closing the data connection completes the transfer and reads the
    // server's reply to it; a server that knows file sizes confirms it.
    out.reset();
    const bool completed = sent >= 0 && ftp.GetLastResult().StartsWith("2");
    const long long stored = completed ? ftp.GetFileSize(m_strFileName) : -1;
    if (!completed || (stored >= 0 && stored != sent))
    {
        if (result == TRANSFER_OK)
            result = TRANSFER_TARGET_FAILED;
        m_pLogger->Log(0, L"Inside FTPUploader::UpLoad, the file was not stored whole= %d (%s)", result, shownUrl);
        ftp.RmFile(m_strFileName);
    }
    return result;
}
