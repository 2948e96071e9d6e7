/*
 * Makes a folder path level by level, from the topmost parent down, and then checks the result.
 */
#include "JobFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
bool IsFolder(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

bool MakeFolderChain(const std::string& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1))
    {
        const std::string prefix = folder.substr(0, end);
        // EEXIST also comes for a plain file of that name, so the IsFolder call at the end
        // decides.
        if (!prefix.empty() && mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    return IsFolder(folder);
}
