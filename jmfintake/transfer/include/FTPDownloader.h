#pragma once

#include "FileDownLoader.h"
#include "FtpUrlFields.h"

// FTP retrieval of "ftp://[user[:password]@]host[:port]/dir/file". A user
// without password logs in with the configured default FTP password.
class FTPDownloader : public FileDownLoader, public CFtpUrlFields
{
public:
    FTPDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;

    // Splits an "ftp://" URL into the members; other texts change nothing.
    void DecodeURL(const std::wstring& url);

private:
    int Fetch(const std::wstring& url, const std::wstring& folder, std::wstring& localPath);
};
