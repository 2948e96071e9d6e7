/*
 * Sends a JDF text to a URL, with an uploader chosen by the scheme of the URL and kept for one
 * transfer only.
 */
#include "JDFToURLUploader.h"

#include "FileUploader.h"
#include "Logger.h"
#include "TransferUrl.h"

#include <memory>

CJDFToURLUploader::CJDFToURLUploader()
    : m_pLogger(Logger::Initialise())
{
}

FileUploader* CJDFToURLUploader::GetUploader()
{
    m_pLogger->Log(5, L"%s", L"Inside - CJDFToURLUploader::GetUploader()");
    const SCHEME_TYPE scheme = TransferUrl::SchemeOf(m_strURL);
    m_nScheme = scheme;
    return ContentUploaderFactory::CreateUploader(scheme);
}

bool CJDFToURLUploader::SendToURL(const std::wstring& url, const std::wstring& jdf)
{
    m_pLogger->Log(5, L"%s", L"Inside - CJDFToURLUploader::SendToURL()");
    // Stored first, because GetUploader takes the scheme from m_strURL and not from an argument.
    m_strURL = url;
    const std::unique_ptr<FileUploader> uploader(GetUploader());
    // A null uploader gives false before UpLoad is reached.
    return uploader && uploader->UpLoad(url, jdf) == TRANSFER_OK;
}
