/*
 * Deletes a content row's cached files and a job's download folder, but only where the resolved
 * path lies in the connector's own folders. RealPath follows symbolic links and ".." before the
 * comparison, so a link that leads elsewhere is left alone. It gives an empty string for a path
 * that does not resolve, which the callers take as nothing to delete.
 */
#include "OwnContentFiles.h"

#include "ConfigStore.h"
#include "StringUtils.h"
#include "TableRecords.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
// The connector's own folders, resolved, each ending in "/".
std::vector<std::string> OwnFolders()
{
    std::vector<std::string> folders;
    for (const std::wstring& folder :
         {ConfigStore::GetCacheFolderPath(), ConfigStore::GetFileDownloadPath(), ConfigStore::GetJDFDownloadPath()})
    {
        const std::string real = OwnContentFiles::RealPath(folder);
        // A missing folder resolves to empty; adding it as "/" would make every absolute path
        // count as inside.
        if (!real.empty() && real != "/")
            folders.push_back(real + "/");
    }
    return folders;
}

// The resolved path when it lies strictly inside one of the folders, else empty.
std::string InsideOwnFolders(const std::wstring& path, const std::vector<std::string>& folders)
{
    const std::string real = OwnContentFiles::RealPath(path);
    for (const std::string& folder : folders)
    {
        // The folder's closing "/" keeps siblings out: "/data/cache/" matches "/data/cache/a" but
        // not "/data/cache2/a".
        if (!real.empty() && real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0)
            return real;
    }
    return std::string();
}
} // namespace

std::string OwnContentFiles::RealPath(const std::wstring& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || !realpath(StringUtils::UTF8FromUni(path).c_str(), resolved))
        return std::string();
    return resolved;
}

void OwnContentFiles::Remove(const ContentTableRecord& row)
{
    const std::vector<std::string> folders = OwnFolders();
    for (const std::wstring& path : {row.m_cachedFilePath, row.m_previewCachedFilePath})
    {
        const std::string inside = InsideOwnFolders(path, folders);
        if (!inside.empty())
            unlink(inside.c_str());
    }
}

bool OwnContentFiles::RemoveJobFolder(const std::wstring& queueEntryId)
{
    const std::wstring downloadFolder = ConfigStore::GetFileDownloadPath();
    if (downloadFolder.empty() || queueEntryId.empty() || queueEntryId.find(L'/') != std::wstring::npos ||
        queueEntryId == L"." || queueEntryId == L"..")
        return true;
    const std::string jobFolder = RealPath(downloadFolder + L"/" + queueEntryId);
    const std::string parent = RealPath(downloadFolder);
    // If "/dl/17" is a link to "/home/x", the resolved path differs from parent plus id and
    // nothing is removed. True here means that no folder of this job is left to delete.
    if (jobFolder.empty() || parent.empty() || parent == "/" ||
        jobFolder != parent + "/" + StringUtils::UTF8FromUni(queueEntryId))
        return true;
    std::error_code error;
    std::filesystem::remove_all(jobFolder, error);
    return !error;
}
