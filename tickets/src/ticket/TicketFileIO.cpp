#include "TicketFileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Describe(const std::string& what, const std::string& name, int error)
{
    return what + " \"" + name + "\": " + std::strerror(error);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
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

std::string FolderOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Makes a rename in the folder durable; a failure here loses nothing.
void SyncFolder(const std::string& name)
{
    const int fd = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

TICKETFILE_READ ReadTicketFile(const std::string& name, std::string& bytes, std::string& error)
{
    bytes.clear();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return TFR_ABSENT;
        error = Describe("cannot open", name, errno);
        return TFR_UNREADABLE;
    }
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        bytes.reserve(static_cast<size_t>(status.st_size));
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
            bytes.clear();
            return TFR_UNREADABLE;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return TFR_READ;
}

bool ReplaceTicketFile(const std::string& name, const std::string& bytes, std::string& error)
{
    const std::string temporary = name + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        error = Describe("cannot create", temporary, errno);
        return false;
    }
    bool written = WriteAll(fd, bytes);
    if (!written)
        error = Describe("cannot write", temporary, errno);
    else if (::fsync(fd) != 0)
    {
        error = Describe("cannot flush", temporary, errno);
        written = false;
    }
    if (::close(fd) != 0 && written)
    {
        error = Describe("cannot close", temporary, errno);
        written = false;
    }
    if (written && ::rename(temporary.c_str(), name.c_str()) != 0)
    {
        error = Describe("cannot rename " + temporary + " to", name, errno);
        written = false;
    }
    if (!written)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(name);
    return true;
}

bool RemoveTicketFile(const std::string& name, std::string& error)
{
    if (::unlink(name.c_str()) == 0 || errno == ENOENT)
        return true;
    error = Describe("cannot remove", name, errno);
    return false;
}

bool MoveTicketFileAside(const std::string& name, std::string& error)
{
    const std::string aside = BadTicketFileName(name);
    if (::rename(name.c_str(), aside.c_str()) == 0 || errno == ENOENT)
        return true;
    error = Describe("cannot rename " + name + " to", aside, errno);
    return false;
}

std::string BadTicketFileName(const std::string& name)
{
    return name + ".bad";
}
