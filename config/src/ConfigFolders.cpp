// The working folders named by settings, cached on first use, and the file
// and folder helpers under them.

#include "ConfigLock.h"
#include "ConfigStore.h"
#include "Logger.h"
#include "StringUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// In these caches an empty string means not filled yet. CachedFolder and DerivedFolder fill only
// an empty cache, so a later change of the setting through the generic write does not reach a
// filled one.
std::wstring ConfigStore::m_strDownloadPath;
std::wstring ConfigStore::m_strTempPath;
std::wstring ConfigStore::m_strLogPath;
std::wstring ConfigStore::m_strJDFPath;
std::wstring ConfigStore::m_strDBPath;
std::wstring ConfigStore::m_strJMFReceivedPath;
std::wstring ConfigStore::m_strJMFResponsePath;
std::wstring ConfigStore::m_strFileUploadPath;

namespace
{
enum CREATE_FOLDERS
{
    CREATE_WHEN_SET,
    CREATE_NEVER
};

// Fills an empty cache from the setting, creating the folder when asked.
std::wstring CachedFolder(std::wstring& cache, const char* key, CREATE_FOLDERS create)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (cache.empty())
    {
        // An unset setting leaves the cache empty, so the next call reads it again and a path
        // stored later is still picked up.
        cache = ConfigStore::GetStdStringAttribute(key);
        if (create == CREATE_WHEN_SET && !cache.empty())
            CreateSubDirectory(cache);
    }
    return cache;
}

// base + "/" + name + "/", created. An unset base puts the folder below
// the file-system root, which stored configurations may rely on; it is
// logged once.
std::wstring DerivedFolder(std::wstring& cache, const std::wstring& base, const char* baseKey, const wchar_t* name)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (cache.empty())
    {
        // A base of "/data" and the name "JDF" give "/data/JDF/"; an empty base gives "/JDF/". The
        // result is never empty, so a filled cache is not built again.
        cache = base + GetSeperator() + name + GetSeperator();
        if (base.empty())
            Logger::Initialise()->Log(1, L"Configuration: \"%s\" is not set, so the folder \"%s\" is used", baseKey,
                                      cache);
        CreateSubDirectory(cache);
    }
    return cache;
}
} // namespace

std::wstring ConfigStore::GetFileDownloadPath()
{
    return CachedFolder(m_strDownloadPath, "DownloadPath/Path", CREATE_WHEN_SET);
}

std::wstring ConfigStore::GetDBPath()
{
    return CachedFolder(m_strDBPath, "DB/Path", CREATE_WHEN_SET);
}

std::wstring ConfigStore::GetJDFTempPath()
{
    return CachedFolder(m_strTempPath, "Temp/Path", CREATE_WHEN_SET);
}

std::wstring ConfigStore::GetLogPath()
{
    return CachedFolder(m_strLogPath, "LogPath/Path", CREATE_WHEN_SET);
}

std::wstring ConfigStore::GetFileUploadPath()
{
    return CachedFolder(m_strFileUploadPath, "FileUploadPath/Path", CREATE_NEVER);
}

bool ConfigStore::SetFileUploadPath(const std::wstring& path)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (!SetStringAttribute("FileUploadPath/Path", path))
        return false;
    // Set only after the store took the value, so a store that is not open leaves the cache as it
    // was. An empty path empties the cache, and the next read goes to the setting again.
    m_strFileUploadPath = path;
    return true;
}

std::wstring ConfigStore::GetJDFDownloadPath()
{
    // Taken here because the base argument is read before DerivedFolder takes the lock; both
    // folders are thus settled in one hold.
    ConfigStoreLock lock(ConfigStoreMutex());
    return DerivedFolder(m_strJDFPath, GetFileDownloadPath(), "DownloadPath/Path", L"JDF");
}

std::wstring ConfigStore::GetJMFReceivedPath()
{
    ConfigStoreLock lock(ConfigStoreMutex());
    return DerivedFolder(m_strJMFReceivedPath, GetLogPath(), "LogPath/Path", L"JMFReceived");
}

std::wstring ConfigStore::GetJMFResponsePath()
{
    ConfigStoreLock lock(ConfigStoreMutex());
    return DerivedFolder(m_strJMFResponsePath, GetLogPath(), "LogPath/Path", L"JMFResponse");
}

// Returns false and leaves time untouched when the file cannot be opened, its status cannot be
// read or it is empty. ChangedOnDisk then reports no change, so a file caught while being emptied
// is not reloaded.
bool GetModifiedFileTime(const std::string& path, int64_t& time)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool found = false;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0)
    {
        time = static_cast<int64_t>(status.st_mtime);
        found = true;
    }
    std::fclose(file);
    return found;
}

std::wstring GetSeperator()
{
    return L"/";
}

// Appends to tokens without clearing them. A run of delimiters counts as one and a trailing one
// adds nothing, but a leading one gives an empty first token, as does empty text: "/a//b/" split
// at "/" gives "", "a" and "b".
void Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& delimiters)
{
    size_t start = 0;
    size_t delimiter = text.find_first_of(delimiters, start);
    while (delimiter != std::wstring::npos || start != std::wstring::npos)
    {
        tokens.push_back(text.substr(start, delimiter - start));
        start = text.find_first_not_of(delimiters, delimiter);
        delimiter = text.find_first_of(delimiters, start);
    }
}

void CreateSubDirectory(const std::wstring& path)
{
    if (access(StringUtils::stringFromwstring(path).c_str(), F_OK) == 0)
        return;
    std::vector<std::wstring> parts;
    Tokenize(path, parts, GetSeperator());
    std::wstring prefix;
    for (const std::wstring& part : parts)
    {
        // The empty first token of an absolute path makes the first prefix "/", so "/a/b" is tried
        // as "/", "/a/" and "/a/b/".
        prefix += part + GetSeperator();
        const std::string folder = StringUtils::stringFromwstring(prefix);
        if (access(folder.c_str(), F_OK) == 0)
            continue;
        // EEXIST is no failure: another process may have made the folder since the access check.
        // Other failures are logged and the loop goes on, so the caller is not told.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            Logger::Initialise()->Log(1, L"Configuration: cannot create the folder \"%s\": %s", folder,
                                      std::strerror(errno));
    }
}
