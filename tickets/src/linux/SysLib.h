#pragma once

// The ticket library's system layer: file helpers and the ticket mutex,
// which takes no lock on this platform (a ticket is used by one thread at a
// time; callers that share one hold a lock of their own).

#include <list>
#include <string>

namespace SysLib
{
// Removes to (a missing file is no error), then renames from to to; reports
// nothing.
void ForceRename(const std::string& from, const std::string& to);

// Appends the names (without the folder) of the regular files in folder
// whose names end in suffix, in byte order; nothing when the folder cannot
// be read.
void GetAllFilenames(std::list<std::string>& names, const std::string& folder, const std::string& suffix);

class MUTEX_INSTANCE
{
public:
    // Events of a mutex trace, which this platform does not produce.
    enum EVENT
    {
        ICON = 0,
        IDES = 1,
        LCNW = 2,
        LCNS = 3,
        LDES = 4,
    };

    MUTEX_INSTANCE() = default;
    MUTEX_INSTANCE(const MUTEX_INSTANCE&) = delete;
    MUTEX_INSTANCE& operator=(const MUTEX_INSTANCE&) = delete;
};

// Scoped lock over a ticket mutex; remembers its instance and locks nothing.
class MUTEX_LOCK
{
public:
    explicit MUTEX_LOCK(MUTEX_INSTANCE& instance) : m_instance(instance) {}
    MUTEX_LOCK(const MUTEX_LOCK&) = delete;
    MUTEX_LOCK& operator=(const MUTEX_LOCK&) = delete;

    MUTEX_INSTANCE& Instance() const { return m_instance; }

private:
    MUTEX_INSTANCE& m_instance;
};
} // namespace SysLib

// Access test with the Windows mode numbers 0, 2, 4 and 6; any other mode
// gives -1 without asking the system.
int _access(const char* path, int mode);
