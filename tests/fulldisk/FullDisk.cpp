// Preloaded into a program under test (LD_PRELOAD): every write to a
// regular file inside the folder named by FULL_DISK_FOLDER (a path without
// links, absolute or relative to the working folder) fails with ENOSPC, as
// on a disk with no space left. Everything else is written as usual.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool InFullFolder(int descriptor)
{
    const char* folder = std::getenv("FULL_DISK_FOLDER");
    struct stat status = {};
    if (!folder || !*folder || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[PATH_MAX];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    std::string full = folder;
    char working[PATH_MAX];
    if (full[0] != '/' && getcwd(working, sizeof working))
        full = std::string(working) + "/" + full;
    return std::strncmp(path, full.c_str(), full.size()) == 0 && path[full.size()] == '/';
}
} // namespace

extern "C" ssize_t write(int descriptor, const void* data, size_t size)
{
    static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (size > 0 && InFullFolder(descriptor))
    {
        errno = ENOSPC;
        return -1;
    }
    return real(descriptor, data, size);
}
