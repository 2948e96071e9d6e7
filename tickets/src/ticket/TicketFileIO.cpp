/*
 * Does the disk work for ticket files: reading with a stamp that identifies the version read,
 * replacing, removing and setting aside. New content goes to a temporary file in the same folder,
 * is flushed, and only then renamed into place, so a reader finds either the old file or the
 * complete new one. Failures return false or a status and describe the system error in the error
 * string.
 */
#include "TicketFileIO.h"

#include "DamagedFile.h"
#include "PartialFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A new ticket file may hold secrets: only its owner reads it.
const mode_t NEW_FILE_MODE = 0600;

std::string Describe(const std::string& what, const std::string& name, int error)
{
    return what + " \"" + name + "\": " + std::strerror(error);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        // write may accept only part: if 4 of 10 bytes go out, the next round starts at offset 4
        // with 6 left. An interrupted call is repeated.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The file a symbolic link names, so that a write replaces that file and
// the link stays; any other name (a dangling link too) as it is.
std::string LinkTarget(const std::string& name)
{
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return name;
    // Follows a chain of links to the final file, so the temporary file is later created beside
    // that file, where a rename can reach it. The buffer is allocated by realpath and must be
    // freed.
    char* target = ::realpath(name.c_str(), nullptr);
    if (target == nullptr)
        return name;
    const std::string resolved = target;
    std::free(target);
    return resolved;
}

TICKETFILE_STAMP StampOf(const struct stat& status)
{
    TICKETFILE_STAMP stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644, ready for fchmod.
    stamp.mode = status.st_mode & 07777;
    return stamp;
}

// A temporary file next to name, with a name nobody could have chosen
// before; fd is open for writing.
bool MakeTemporary(const std::string& name, std::string& temporary, int& fd, std::string& error)
{
    temporary = name + ".tmp.XXXXXX";
    // Replaces the six X characters in the string itself, so temporary holds the real name
    // afterwards.
    fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
    {
        error = Describe("cannot create a temporary file for", name, errno);
        return false;
    }
    return true;
}

// Writes, sets the mode, flushes and closes fd; on failure the temporary
// file is removed.
bool FinishTemporary(int fd, const std::string& temporary, const std::string& bytes, mode_t mode,
                     TICKETFILE_STAMP* stamp, std::string& error)
{
    // Filled only when the caller wants a stamp. It is taken after the last write, and a rename
    // keeps inode, size and modification time, so it also describes the file under its final name.
    struct stat status;
    bool written = false;
    if (!WriteAll(fd, bytes))
        error = Describe("cannot write", temporary, errno);
    else if (::fchmod(fd, mode) != 0)
        error = Describe("cannot set the mode of", temporary, errno);
    else if (::fsync(fd) != 0)
        error = Describe("cannot flush", temporary, errno);
    else if (stamp && ::fstat(fd, &status) != 0)
        error = Describe("cannot look at", temporary, errno);
    else
        written = true;
    // close can still report a write error, so it counts as a failure, but it does not replace an
    // earlier message.
    if (::close(fd) != 0 && written)
    {
        error = Describe("cannot close", temporary, errno);
        written = false;
    }
    if (!written)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    if (stamp)
        *stamp = StampOf(status);
    return true;
}

bool RenameToFreeCopyName(const std::string& from, const std::string& name, std::string& copy, std::string& error)
{
    const std::string stem = name + ".bad";
    if (MoveToFreeName(from, stem, copy))
    {
        SyncFolderOf(name);
        return true;
    }
    error = Describe("cannot rename " + from + " to a free name of", stem, errno);
    return false;
}
} // namespace

// Two absent files count as the same. The mode is not compared, so a pure permission change goes
// unnoticed, whereas a replacement by rename shows up through the inode.
bool TICKETFILE_STAMP::SameFileAs(const TICKETFILE_STAMP& other) const
{
    if (exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}

TICKETFILE_STAMP StampTicketFile(const std::string& name)
{
    struct stat status;
    if (::stat(name.c_str(), &status) != 0)
        return TICKETFILE_STAMP();
    return StampOf(status);
}

TICKETFILE_READ ReadTicketFile(const std::string& name, std::string& bytes, TICKETFILE_STAMP& stamp,
                               std::string& error)
{
    bytes.clear();
    stamp = TICKETFILE_STAMP();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return TFR_ABSENT;
        error = Describe("cannot open", name, errno);
        return TFR_UNREADABLE;
    }
    struct stat status;
    // Stamped before reading, so if the file changes meanwhile, the stamp is the older one and a
    // later comparison can notice it.
    if (::fstat(fd, &status) == 0)
    {
        stamp = StampOf(status);
        // The size is just a hint for the reservation; the loop reads until the end of the file,
        // even if it has grown.
        if (status.st_size > 0)
            bytes.reserve(static_cast<size_t>(status.st_size));
    }
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = Describe("cannot read", name, errno);
            ::close(fd);
            // A partly read ticket is not handed out.
            bytes.clear();
            return TFR_UNREADABLE;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return TFR_READ;
}

bool ReplaceTicketFile(const std::string& linkOrName, const std::string& bytes, TICKETFILE_STAMP& stamp,
                       std::string& error)
{
    const std::string name = LinkTarget(linkOrName);
    // An existing file passes its mode on to the replacement; a new one gets NEW_FILE_MODE.
    const TICKETFILE_STAMP old = StampTicketFile(name);
    std::string temporary;
    int fd = -1;
    if (!MakeTemporary(name, temporary, fd, error) ||
        !FinishTemporary(fd, temporary, bytes, old.exists ? old.mode : NEW_FILE_MODE, &stamp, error))
        return false;
    // By now stamp already holds the temporary file's data, so it is meaningful only when the
    // function returns true.
    if (::rename(temporary.c_str(), name.c_str()) != 0)
    {
        error = Describe("cannot rename " + temporary + " to", name, errno);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(name);
    return true;
}

bool RemoveTicketFile(const std::string& name, std::string& error)
{
    // A file that is already gone counts as removed. For a symbolic link, the link itself goes and
    // its target stays.
    if (::unlink(name.c_str()) == 0 || errno == ENOENT)
        return true;
    error = Describe("cannot remove", name, errno);
    return false;
}

// Saves the given bytes rather than the file on disk, which stays untouched, under a free name
// starting from name + ".bad".
bool KeepTicketFileCopy(const std::string& name, const std::string& bytes, mode_t mode, std::string& copy,
                        std::string& error)
{
    std::string temporary;
    int fd = -1;
    if (!MakeTemporary(name, temporary, fd, error) || !FinishTemporary(fd, temporary, bytes, mode, nullptr, error))
        return false;
    if (RenameToFreeCopyName(temporary, name, copy, error))
        return true;
    ::unlink(temporary.c_str());
    return false;
}

bool MoveTicketFileAside(const std::string& name, std::string& copy, std::string& error)
{
    copy.clear();
    struct stat status;
    // lstat does not follow links, so a dangling link counts as present and is moved itself. With
    // no file there is nothing to move: the result is true with an empty copy. Other errors are
    // left for the rename to report.
    if (::lstat(name.c_str(), &status) != 0 && errno == ENOENT)
        return true;
    return RenameToFreeCopyName(name, name, copy, error);
}
