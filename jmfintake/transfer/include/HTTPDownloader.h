/*
 * Gives HTTP retrieval the FileDownLoader interface, so callers can hold it by base pointer and
 * delete it through the virtual destructor.
 */
#pragma once

#include "FileDownLoader.h"

// HTTP GET of the URL; only 2xx answers count.
class HTTPDownloader : public FileDownLoader
{
public:
    HTTPDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    // Callers get no progress calls here; only the SOAP downloader makes them.
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;

private:
    int Fetch(const std::wstring& url, const std::wstring& folder, std::wstring& localPath);

    std::wstring m_strFileName;
};
