#pragma once

#include "FileDownLoader.h"

// Fetches "soap://host[:port]/remote/path" through the outside SOAP client.
class SOAPDownloader : public FileDownLoader
{
public:
    SOAPDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    // Hands the folder to the SOAP client as its local path and reports
    // progress; localPath is left as it is.
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;

    // The text after the first "/" that follows "//"; false when there is none.
    static bool SplitSoapURL(const std::wstring& url, std::wstring& remotePath);

private:
    std::wstring m_strFileName;
};
