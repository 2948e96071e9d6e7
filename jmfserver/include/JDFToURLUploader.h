#pragma once

#include <string>

class FileUploader;
class Logger;

// Stores a finished JDF at a URL with the uploader of the URL's scheme:
// "ftp://" over FTP, a path or "file://" URL into the hot folder (inside the
// upload folder only). Schemes are read at the start of the URL, in any
// letter case; "http://", "https://" and others have no uploader.
class CJDFToURLUploader
{
public:
    CJDFToURLUploader();
    CJDFToURLUploader(const CJDFToURLUploader&) = delete;
    CJDFToURLUploader& operator=(const CJDFToURLUploader&) = delete;

    // True when an uploader exists for url and stored the JDF text.
    bool SendToURL(const std::wstring& url, const std::wstring& jdf);
    // A new uploader for the last URL given, owned by the caller, or null;
    // sets the scheme.
    FileUploader* GetUploader();
    // The SCHEME_TYPE of the last URL given (0 before the first).
    int GetScheme() const { return m_nScheme; }

private:
    int m_nScheme = 0;
    std::wstring m_strURL;
    Logger* m_pLogger;
};
