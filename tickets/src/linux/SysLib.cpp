#include "SysLib.h"

#include <cstdio>
#include <unistd.h>

namespace SysLib
{
void ForceRename(const std::string& from, const std::string& to)
{
    std::remove(to.c_str());
    std::rename(from.c_str(), to.c_str());
}

void GetAllFilenames(std::list<std::string>&, const std::string&, const std::string&)
{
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
