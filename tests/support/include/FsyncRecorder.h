#pragma once

// Test helper: include it in one source file of a test program only. Every
// fsync and fdatasync of the process then passes through it, and
// TakeFsyncedPaths names the files and folders flushed since it was last
// called.

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace FsyncRecorder
{
inline std::mutex g_mutex;
inline std::vector<std::string> g_paths;
} // namespace FsyncRecorder

namespace FsyncRecorder
{
// Records the path of the descriptor, then runs the flush of the C library.
inline int Record(const char* name, int fd)
{
    const auto flush = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
    char path[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_paths.emplace_back(path, length > 0 ? static_cast<size_t>(length) : 0);
    }
    return flush(fd);
}
} // namespace FsyncRecorder

extern "C" int fsync(int fd)
{
    return FsyncRecorder::Record("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return FsyncRecorder::Record("fdatasync", fd);
}

inline std::vector<std::string> TakeFsyncedPaths()
{
    std::lock_guard<std::mutex> lock(FsyncRecorder::g_mutex);
    std::vector<std::string> paths;
    paths.swap(FsyncRecorder::g_paths);
    return paths;
}
