#pragma once

#include "SchemeType.h"

#include <string>

class Logger;
class wxInputStream;

// Fetches the file a URL names into a local folder. A short-lived object:
// made by GetDownloader or ContentDownloaderFactory, used in one thread,
// deleted by its caller. Results are TRANSFER_RESULT values or the
// protocol's error code; every non-zero result is a failure, after which no
// file of the download is left behind.
class FileDownLoader
{
public:
    FileDownLoader(const FileDownLoader&) = delete;
    FileDownLoader& operator=(const FileDownLoader&) = delete;
    virtual ~FileDownLoader() = default;

    // folder: the target folder, ending in a separator; the JDF download
    // folder when empty. localPath: in, a file name to use (HTTP, SOAP);
    // out, the full local path of the fetched file.
    virtual int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) = 0;
    // As DownLoad; only the SOAP downloader reports progress.
    virtual int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                          void (*progress)(void*, int)) = 0;

protected:
    FileDownLoader();
    void InitDefaultDownLoadPath();
    // folder, or the default folder when it is empty.
    const std::wstring& TargetFolder(const std::wstring& folder) const;
    // Copies the whole stream into target through a temporary file (mode
    // 0640) that is renamed over target once complete: TRANSFER_OK,
    // TRANSFER_TOO_LARGE past "Download/MaxBytes", TRANSFER_STOPPED once the
    // process stops, else TRANSFER_TARGET_FAILED.
    int Read(wxInputStream* in, const std::wstring& target);
    // The result, or TRANSFER_STOPPED for a failure while the process stops
    // (the stop ended the transfer).
    static int UnlessStopped(int result);
    // Opens a local file for reading (a descriptor, or -1): only a regular
    // file that lies below a folder of "Content/LocalSourceRoots" once
    // "..", symbolic links and percent forms are resolved. Every refusal is
    // logged at level 0.
    int OpenLocalSource(const std::wstring& path);

    std::wstring m_strDefaultFolder;
    Logger* m_pLogger;
};

// A downloader for the URL's scheme, or null for an unknown one.
FileDownLoader* GetDownloader(const std::wstring& url);

// Downloads the URL to exactly the target path, whatever name the
// downloader gives its file: into a folder of the fetch's own made beside
// the target, then moved over the target, so no other file of the target's
// folder is ever written. 0, the download's result, or
// TRANSFER_TARGET_FAILED when the fetch folder could not be made or the
// file not moved; nothing of a failed fetch is left.
int DownloadTo(FileDownLoader& downloader, const std::wstring& url, const std::wstring& target,
               void* context = nullptr, void (*progress)(void*, int) = nullptr);

class ContentDownloaderFactory
{
public:
    // A downloader of the kind, or of the URL's kind when url is not empty;
    // null for other kinds.
    static FileDownLoader* CreateDownloader(SCHEME_TYPE type, std::wstring url);
    static SCHEME_TYPE GetDownloaderType(std::wstring url);
};
