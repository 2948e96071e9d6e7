/*
 * Reads a file whole while telling an absent one from an unreadable one, moves a file to a free
 * numbered name, and finds by text search whether an XML element is closed before an offset. The
 * rename helper reports through errno, which the numbering loop reads to tell a taken name from a
 * real failure.
 */
#include "DamagedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace
{
// Names tried before MoveToFreeName gives up.
const int MAX_NAMES = 1000;

// Renames without ever replacing a file at to.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the flag or the call is not supported. Others, EEXIST among them,
    // go back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}
} // namespace

EOwnFileRead ReadOwnFile(const std::string& path, std::string& bytes, std::string& error)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return OWN_FILE_ABSENT;
        error = std::strerror(errno);
        return OWN_FILE_UNREADABLE;
    }
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = std::strerror(errno);
            ::close(fd);
            // Drops the part already read, so that no caller takes it for the whole file.
            bytes.clear();
            return OWN_FILE_UNREADABLE;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return OWN_FILE_READ;
}

bool MoveToFreeName(const std::string& path, const std::string& stem, std::string& moved)
{
    for (int n = 0; n < MAX_NAMES; ++n)
    {
        // With stem "a.bad" the names tried are "a.bad", "a.bad.1" and so on up to "a.bad.999".
        const std::string candidate = n == 0 ? stem : stem + "." + std::to_string(n);
        if (RenameNoReplace(path, candidate))
        {
            moved = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool XmlElementEndsBefore(const std::string& text, std::ptrdiff_t start, std::ptrdiff_t end, const std::string& name)
{
    if (start < 0 || end <= start || static_cast<size_t>(end) > text.size())
        return false;
    const std::string element = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    const size_t startTagEnd = element.find('>');
    if (startTagEnd == std::string::npos)
        return false;
    // The element text begins at the name, not at the bracket: for "a/>" the first ">" is at 2
    // with "/" at 1, so it is whole.
    return (startTagEnd > 0 && element[startTagEnd - 1] == '/') ||
           element.find("</" + name + ">", startTagEnd) != std::string::npos;
}
