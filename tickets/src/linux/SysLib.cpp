/*
 * Implements the file helpers directly on C library and POSIX calls, with no state kept between
 * calls.
 */
#include "SysLib.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SysLib
{
void ForceRename(const std::string& from, const std::string& to)
{
    std::remove(to.c_str());
    std::rename(from.c_str(), to.c_str());
}

void GetAllFilenames(std::list<std::string>& names, const std::string& folder, const std::string& suffix)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        // The size test comes first so that the subtraction cannot wrap; an empty suffix matches
        // every name.
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat info;
        const std::string path = folder + "/" + name;
        // stat follows symbolic links, so a link to a regular file is listed too.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back(name);
    }
    closedir(dir);
    // readdir promises no order. Only the new names are sorted; entries already in the caller's
    // list stay in front, untouched.
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
}
} // namespace SysLib

int _access(const char* path, int mode)
{
    switch (mode)
    {
    case 0:
        return access(path, F_OK);
    case 2:
        return access(path, W_OK);
    case 4:
        return access(path, R_OK);
    case 6:
        return access(path, R_OK | W_OK);
    default:
        return -1;
    }
}
