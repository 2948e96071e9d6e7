/*
 * Gives one request a private temporary folder inside the download folder and later moves a
 * finished file out of it without replacing another. The constructor creates the folder and leaves
 * m_path empty on failure, which Publish and the destructor both test. Publish has to be called
 * while the object lives, because the destructor deletes what is still in the folder.
 */
#include "RequestDownloadFolder.h"

#include "Logger.h"
#include "StringUtils.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace
{
// Names tried for one file before giving up.
const int MAX_NAME_COUNTER = 10000;

// An empty folder stays empty; adding the slash would turn it into the root directory.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// "name.ext" as it is for 0, "name_N.ext" for N.
std::string NameWithCounter(const std::string& name, int counter)
{
    if (counter == 0)
        return name;
    // The counter goes before the last dot: "a.b.jdf" with 2 gives "a.b_2.jdf". A name without a
    // dot, or with only a leading one, gets it at the end, as in ".jdf_2".
    const size_t dot = name.rfind('.');
    const size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stem) + "_" + std::to_string(counter) + name.substr(stem);
}
} // namespace

CRequestDownloadFolder::CRequestDownloadFolder(const std::wstring& downloadFolder)
    : m_downloadFolder(WithSlash(StringUtils::UTF8FromUni(downloadFolder)))
{
    // mkdtemp writes the unique name over the six X characters in place, so it needs a writable
    // buffer with its own terminating null.
    std::vector<char> name(m_downloadFolder.begin(), m_downloadFolder.end());
    const std::string pattern = ".request-XXXXXX";
    name.insert(name.end(), pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        m_path = name.data();
    else
        Logger::Initialise()->Log(0, L"Cannot create a download folder in %s", m_downloadFolder);
}

CRequestDownloadFolder::~CRequestDownloadFolder()
{
    if (m_path.empty())
        return;
    // Only the plain files a download left in this folder of our own.
    if (DIR* folder = opendir(m_path.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((m_path + "/" + name).c_str());
        }
        closedir(folder);
    }
    // rmdir removes only an empty folder, so a file that could not be unlinked above shows up here
    // as a failure.
    if (rmdir(m_path.c_str()) != 0)
        Logger::Initialise()->Log(1, L"Cannot remove the download folder %s", m_path);
}

std::wstring CRequestDownloadFolder::Path() const { return StringUtils::UniFromUTF8(m_path + "/"); }

std::wstring CRequestDownloadFolder::Publish(const std::wstring& localPath)
{
    const std::string source = StringUtils::UTF8FromUni(localPath);
    const std::string prefix = m_path + "/";
    // With an empty m_path the prefix would be just "/", which every absolute path begins with, so
    // that case is ruled out first.
    if (m_path.empty() || source.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    const std::string name = source.substr(prefix.size());
    for (int counter = 0; counter < MAX_NAME_COUNTER; ++counter)
    {
        const std::string target = m_downloadFolder + NameWithCounter(name, counter);
        // A link fails on a name that is taken, where a rename would replace.
        if (link(source.c_str(), target.c_str()) == 0)
        {
            // Both names refer to the same file after the link, so this drops only the private
            // one.
            unlink(source.c_str());
            return StringUtils::UniFromUTF8(target);
        }
        // Only a taken name is worth another counter; any other error would most likely come back
        // for each name.
        if (errno != EEXIST)
        {
            Logger::Initialise()->Log(1, L"Cannot move %s to %s: %s", source, target, std::strerror(errno));
            return std::wstring();
        }
    }
    Logger::Initialise()->Log(1, L"No free name for %s in %s", name, m_downloadFolder);
    return std::wstring();
}
