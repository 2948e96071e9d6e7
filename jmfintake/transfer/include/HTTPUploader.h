#pragma once

#include "FileUploader.h"

#include <memory>

class IHttpClient;

// PUTs the content to an "http://" or "https://" URL: the file name is the
// URL's last segment, put into the folder the URL names before it. An https
// server is verified against "Pni/CACertificatePath" and shown the client
// certificate of "Pni/ClientCertificatePath" and "Pni/ClientKeyPath".
// Results: 3 connecting failed, 1 the PUT failed, 2 the answer was not
// 200 or could not be read.
class HTTPUploader : public FileUploader
{
public:
    enum eResult
    {
        HTTP_UPLOAD_PUT_FAILED = 1,
        HTTP_UPLOAD_ANSWER_FAILED = 2,
        HTTP_UPLOAD_CONNECT_FAILED = 3
    };

    HTTPUploader();
    ~HTTPUploader() override;
    int UpLoad(const std::wstring& url, const std::wstring& content) override;

    // Takes the text after the URL's last "/" as the remote file name
    // (empty, and logged, when there is no "/"); an empty URL changes
    // nothing.
    void GetFileNameFromURL(const std::wstring& url);
    const std::wstring& RemoteFileName() const { return m_strRemoteFileName; }

private:
    std::wstring m_strRemoteFileName;
    std::unique_ptr<IHttpClient> m_pHttpClient;
};
