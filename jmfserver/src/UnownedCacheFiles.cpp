#include "UnownedCacheFiles.h"

#include "DataAccessProvider.h"
#include "Logger.h"
#include "StringUtils.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace
{
// The files of earlier packages whose owner could not be read.
std::mutex unsettledMutex;
std::vector<std::wstring> unsettled;

std::vector<std::wstring> TakeUnsettled()
{
    std::lock_guard<std::mutex> lock(unsettledMutex);
    return std::move(unsettled);
}

void KeepUnsettled(const std::vector<std::wstring>& files)
{
    std::lock_guard<std::mutex> lock(unsettledMutex);
    unsettled.insert(unsettled.end(), files.begin(), files.end());
}

// Removes fileName unless an entry owns it; false when that could not be read.
bool RemoveIfUnowned(IContentDataProvider* contents, const std::wstring& fileName, Logger* logger)
{
    bool owned = true;
    if (!contents->IsCachedFileStored(fileName, owned))
        return false;
    if (!owned && std::remove(StringUtils::UTF8FromUni(fileName).c_str()) != 0 && errno != ENOENT)
        logger->Log(1, L"Cache file %s could not be removed", fileName);
    return true;
}
} // namespace

void UnownedCacheFiles::Remove(const std::vector<std::wstring>& fileNames, Logger* logger)
{
    IContentDataProvider* contents = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    std::vector<std::wstring> kept;
    for (const std::wstring& fileName : fileNames)
    {
        if (RemoveIfUnowned(contents, fileName, logger))
            continue;
        logger->Log(1, L"Cache file %s kept: whether an entry owns it could not be read", fileName);
        kept.push_back(fileName);
    }
    // Those of earlier packages, while the database answers.
    const std::vector<std::wstring> earlier = TakeUnsettled();
    auto next = earlier.begin();
    if (kept.empty())
    {
        while (next != earlier.end() && RemoveIfUnowned(contents, *next, logger))
            ++next;
    }
    kept.insert(kept.end(), next, earlier.end());
    KeepUnsettled(kept);
}
