#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

// A file that appears under its name only once it is complete: written to
// a unique "<target>.XXXXXX" next to it (mode 0644 unless told otherwise),
// flushed to disk and renamed over the target by Commit, which then flushes
// the folder. Without a
// successful Commit the temporary is removed and the target stays as it was.
class CPartialFile
{
public:
    explicit CPartialFile(const std::string& target, mode_t mode = 0644);
    ~CPartialFile();
    CPartialFile(const CPartialFile&) = delete;
    CPartialFile& operator=(const CPartialFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    bool Write(const char* data, size_t length);
    bool Commit();

private:
    void Discard();

    std::string m_target;
    std::string m_temp;
    FILE* m_file = nullptr;
};

// Flushes the folder of path, so that a rename or link made there outlasts
// a power cut; a failure here loses nothing.
void SyncFolderOf(const std::string& path);
