#include "UnownedCacheFiles.h"

#include "CacheFileNames.h"
#include "DataAccessProvider.h"
#include "Logger.h"
#include "StringUtils.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Files looked up by path at most in one check.
const size_t FILES_LOOKED_UP = 1000;

std::wstring BaseName(const std::wstring& path)
{
    return path.substr(path.rfind(L'/') + 1);
}

// The regular files of the folder named as cache files, with the folder.
bool ListCacheFiles(const std::wstring& folder, std::set<std::wstring>& files)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(StringUtils::UTF8FromUni(folder).c_str()), closedir);
    if (!listing)
        return false;
    const std::wstring prefix = CacheFileNames::Folder(folder);
    while (const dirent* entry = readdir(listing.get()))
    {
        struct stat status = {};
        const std::wstring name = StringUtils::UniFromUTF8(entry->d_name);
        if (CacheFileNames::IsCacheFileName(name) &&
            fstatat(dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            files.insert(prefix + name);
    }
    return true;
}
} // namespace

CUnownedCacheFiles::CUnownedCacheFiles(IContentDataProvider* contents, Logger* logger)
    : m_contents(contents), m_logger(logger)
{
}

CUnownedCacheFiles& CUnownedCacheFiles::Process()
{
    static CUnownedCacheFiles files(nullptr, Logger::Initialise());
    return files;
}

IContentDataProvider* CUnownedCacheFiles::Contents() const
{
    return m_contents ? m_contents : CDataAccessProvider::GetInstance()->GetContentDataProvider();
}

void CUnownedCacheFiles::RemovePackageFiles(const std::vector<std::wstring>& files)
{
    std::set<std::wstring> owned;
    IContentDataProvider* contents = Contents();
    if (!contents || !contents->GetStoredCachedFiles(files, owned))
    {
        for (const std::wstring& file : files)
            m_logger->Log(1, L"Cache file %s kept: whether an entry owns it could not be read", file);
        Keep(std::set<std::wstring>(files.begin(), files.end()));
        return;
    }
    for (const std::wstring& file : files)
    {
        if (owned.count(file) == 0)
            Unlink(file);
    }
    size_t removed = 0;
    if (CheckKept(removed) && removed > 0)
        m_logger->Log(3, L"%d cache files kept earlier are removed: no entry owns them", static_cast<int>(removed));
}

void CUnownedCacheFiles::RemoveLeftInFolder(const std::wstring& folder)
{
    std::set<std::wstring> files;
    if (CacheFileNames::IsRootFolder(folder) || !ListCacheFiles(folder, files))
    {
        m_logger->Log(1, L"The cache folder \"%s\" is not checked for files no entry owns", folder);
        return;
    }
    m_logger->Log(3, L"The cache folder \"%s\" holds %d cache files; those no entry owns are removed", folder,
                  static_cast<int>(files.size()));
    Keep(files);
    size_t removed = 0;
    if (CheckKept(removed))
        m_logger->Log(3, L"The cache folder \"%s\" is checked: %d files no entry owns removed", folder,
                      static_cast<int>(removed));
}

bool CUnownedCacheFiles::CheckKept(size_t& removed)
{
    std::set<std::wstring> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        kept.swap(m_kept);
    }
    if (kept.empty())
        return true;
    // By the whole path (through the index) first, then the rest by their
    // names: rows of an earlier run may name the folder another way. Many
    // files (a start's) are found by name alone: reading every row once
    // costs less than looking each path up.
    std::set<std::wstring> owned;
    std::set<std::wstring> ownedNames;
    std::vector<std::wstring> names;
    const std::vector<std::wstring> files(kept.begin(), kept.end());
    IContentDataProvider* contents = Contents();
    bool read = contents && (files.size() > FILES_LOOKED_UP || contents->GetStoredCachedFiles(files, owned));
    for (const std::wstring& file : files)
    {
        if (owned.count(file) == 0)
            names.push_back(BaseName(file));
    }
    read = read && contents->GetStoredFileNames(names, ownedNames);
    if (!read)
    {
        m_logger->Log(1, L"%d cache files kept: whether an entry owns them could not be read; they are checked again "
                         L"with a later package",
                      static_cast<int>(kept.size()));
        Keep(kept);
        return false;
    }
    for (const std::wstring& file : files)
    {
        if (owned.count(file) == 0 && ownedNames.count(BaseName(file)) == 0 && Unlink(file))
            ++removed;
    }
    return true;
}

void CUnownedCacheFiles::Keep(const std::set<std::wstring>& files)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.insert(files.begin(), files.end());
}

bool CUnownedCacheFiles::Unlink(const std::wstring& file)
{
    if (unlink(StringUtils::UTF8FromUni(file).c_str()) == 0)
    {
        m_logger->Log(5, L"Cache file %s removed: no entry owns it", file);
        return true;
    }
    if (errno != ENOENT)
        m_logger->Log(1, L"Cache file %s could not be removed: %s", file, std::strerror(errno));
    return false;
}
