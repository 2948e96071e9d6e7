/*
 * Chooses a downloader by URL scheme: the scheme of the URL becomes a type, and the type decides
 * which object is created. The caller owns the new object and must expect null for a scheme
 * without a downloader.
 */
#include "FTPDownloader.h"
#include "FileDownLoader.h"
#include "HTTPDownloader.h"
#include "HotFolderDownloader.h"
#include "SOAPDownloader.h"
#include "TransferUrl.h"

FileDownLoader* GetDownloader(const std::wstring& url)
{
    return ContentDownloaderFactory::CreateDownloader(ContentDownloaderFactory::GetDownloaderType(url), L"");
}

SCHEME_TYPE ContentDownloaderFactory::GetDownloaderType(std::wstring url) { return TransferUrl::SchemeOf(url); }

FileDownLoader* ContentDownloaderFactory::CreateDownloader(SCHEME_TYPE type, std::wstring url)
{
    // A URL that is given overrules the type passed in; GetDownloader has already derived the type
    // and so passes an empty one.
    if (!url.empty())
        type = GetDownloaderType(url);
    switch (type)
    {
    case SCHEME_FTP:
        return new FTPDownloader();
    case SCHEME_FILE:
        return new HotFolderDownloader();
    case SCHEME_HTTP:
        return new HTTPDownloader();
    case SCHEME_SOAP:
        return new SOAPDownloader();
    default:
        return nullptr;
    }
}
