#pragma once

#include "FileDownLoader.h"

// FTP retrieval of "ftp://[user[:password]@]host[:port]/dir/file". A user
// without password logs in with the configured default FTP password.
class FTPDownloader : public FileDownLoader
{
public:
    FTPDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;

    // Splits an "ftp://" URL into the members; other texts change nothing.
    void DecodeURL(const std::wstring& url);

    const std::wstring& FileName() const { return m_strFileName; }
    const std::wstring& Host() const { return m_strHost; }
    const std::wstring& Port() const { return m_strPort; }
    const std::wstring& User() const { return m_strUser; }
    const std::wstring& Directory() const { return m_strDirectory; }
    bool HasPassword(const std::wstring& password) const { return m_strPassword == password; }

private:
    std::wstring m_strFileName;
    std::wstring m_strHost;
    std::wstring m_strPort = L"21";
    std::wstring m_strUser;
    std::wstring m_strPassword;
    std::wstring m_strDirectory;
};
