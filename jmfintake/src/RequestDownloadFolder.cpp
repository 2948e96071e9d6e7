#include "RequestDownloadFolder.h"

#include "Logger.h"
#include "StringUtils.h"

#include <cstdio>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace

CRequestDownloadFolder::CRequestDownloadFolder(const std::wstring& downloadFolder)
    : m_downloadFolder(WithSlash(StringUtils::UTF8FromUni(downloadFolder)))
{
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
    if (rmdir(m_path.c_str()) != 0)
        Logger::Initialise()->Log(1, L"Cannot remove the download folder %s", m_path);
}

std::wstring CRequestDownloadFolder::Path() const { return StringUtils::UniFromUTF8(m_path + "/"); }

bool CRequestDownloadFolder::Publish(const std::wstring& localPath)
{
    const std::string source = StringUtils::UTF8FromUni(localPath);
    const std::string prefix = m_path + "/";
    if (m_path.empty() || source.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string target = m_downloadFolder + source.substr(prefix.size());
    if (std::rename(source.c_str(), target.c_str()) != 0)
    {
        Logger::Initialise()->Log(1, L"Cannot move %s to %s", source, target);
        return false;
    }
    return true;
}
