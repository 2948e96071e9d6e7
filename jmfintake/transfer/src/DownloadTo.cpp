/*
 * Downloads to an exact target path by way of a temporary folder beside it, so that the target
 * name appears only through a rename after a complete transfer.
 */
#include "FileDownLoader.h"

#include "Logger.h"
#include "StringUtils.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int DownloadTo(FileDownLoader& downloader, const std::wstring& url, const std::wstring& target, void* context,
               void (*progress)(void*, int))
{
    Logger* logger = Logger::Initialise();
    const size_t slash = target.rfind(L'/');
    if (slash == std::wstring::npos || slash + 1 == target.size())
        return TRANSFER_TARGET_FAILED;
    // For /in/job.pdf the folder is /in/.fetch- plus six characters mkdtemp fills in; being beside
    // the target, it lets rename work without a copy.
    std::string fetchFolder = StringUtils::UTF8FromUni(target.substr(0, slash + 1)) + ".fetch-XXXXXX";
    if (!mkdtemp(fetchFolder.data()))
    {
        logger->Log(1, L"DownloadTo: no fetch folder beside %s", target);
        return TRANSFER_TARGET_FAILED;
    }
    std::wstring fetched = target.substr(slash + 1);
    // fetched goes in as the wanted name and comes back as the path written. A downloader that
    // fails early may leave it a bare name, which the prefix test below keeps from being removed.
    int result = downloader.DownLoad2(url, StringUtils::UniFromUTF8(fetchFolder) + L"/", fetched, context, progress);
    const std::string fetchedFile = StringUtils::UTF8FromUni(fetched);
    const bool inFetchFolder = fetchedFile.compare(0, fetchFolder.size() + 1, fetchFolder + "/") == 0;
    if (result == TRANSFER_OK && (!inFetchFolder || std::rename(fetchedFile.c_str(),
                                                               StringUtils::UTF8FromUni(target).c_str()) != 0))
    {
        logger->Log(1, L"DownloadTo: the file fetched as %s could not be moved to %s", fetched, target);
        result = TRANSFER_TARGET_FAILED;
    }
    if (result != TRANSFER_OK && inFetchFolder)
        std::remove(fetchedFile.c_str());
    rmdir(fetchFolder.c_str());
    return result;
}
