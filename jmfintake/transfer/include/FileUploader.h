#pragma once

#include "SchemeType.h"

#include <string>

class Logger;
class wxOutputStream;

// Stores a text (or, over FTP, a local file) at the place a URL names. A
// short-lived object: made by ContentUploaderFactory (or directly), used in
// one thread, deleted by its caller. Results are TRANSFER_RESULT values or
// the protocol's error code; every non-zero result is a failure.
class FileUploader
{
public:
    FileUploader(const FileUploader&) = delete;
    FileUploader& operator=(const FileUploader&) = delete;
    virtual ~FileUploader() = default;

    // content: the text to store, written as UTF-8.
    virtual int UpLoad(const std::wstring& url, const std::wstring& content) = 0;

    // Copies the local file whole into out; false when out is null or the
    // file cannot be opened, read or written whole.
    bool Write(wxOutputStream* out, const std::wstring& file);

    // "FileUploadPath/Path", or the download folder when that is not set;
    // empty when neither is.
    const std::wstring& UploadFolder() const { return m_strUploadFolder; }

protected:
    FileUploader();
    void Init();

    std::wstring m_strUploadFolder;
    Logger* m_pLogger = nullptr;
};

class ContentUploaderFactory
{
public:
    // An FTP uploader for SCHEME_FTP, a hot-folder uploader for SCHEME_FILE,
    // null for every other kind (HTTP uploaders are made directly).
    static FileUploader* CreateUploader(SCHEME_TYPE type);
};
