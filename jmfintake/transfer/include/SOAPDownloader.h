#pragma once

#include "FileDownLoader.h"

// Fetches "soap://host[:port]/remote/path" through the outside SOAP client.
class SOAPDownloader : public FileDownLoader
{
public:
    SOAPDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    // As DownLoad, reporting progress: the file lands under the wished name
    // (else the URL's last segment) and localPath tells its full path.
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;

    // The text after the first "/" that follows "//"; false when there is none.
    static bool SplitSoapURL(const std::wstring& url, std::wstring& remotePath);

private:
    // The remote path and the local file of a download; false for a URL
    // or a name that gives none.
    bool Target(const std::wstring& url, const std::wstring& folder, const std::wstring& localPath,
                std::wstring& remotePath, std::wstring& target);
    // TRANSFER_OK, or TRANSFER_TOO_LARGE for a fetched file larger than
    // "Download/MaxBytes", which is removed. The client's transfer itself
    // is not bounded by the connector.
    int WithinMaxBytes(const std::wstring& target);

    std::wstring m_strFileName;
};
