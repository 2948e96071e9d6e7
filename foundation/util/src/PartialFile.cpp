/*
 * Writes to a temporary file beside the target and renames it into place once its bytes are on
 * disk. An open m_file means that the temporary still exists, which is how the destructor knows to
 * discard it.
 */
#include "PartialFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/x/a" gives "/x", "/a" gives "/" and "a" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

CPartialFile::CPartialFile(const std::string& target, mode_t mode)
    : m_target(target)
    , m_temp(target + ".XXXXXX")
{
    int fd = mkstemp(m_temp.data());
    if (fd < 0)
        return;
    // mkstemp makes the file for its owner alone, so the wanted mode is set here.
    fchmod(fd, mode);
    m_file = fdopen(fd, "wb");
    if (!m_file)
    {
        close(fd);
        unlink(m_temp.c_str());
    }
}

CPartialFile::~CPartialFile()
{
    if (m_file)
        Discard();
}

bool CPartialFile::Write(const char* data, size_t length)
{
    return m_file && fwrite(data, 1, length, m_file) == length;
}

bool CPartialFile::Commit()
{
    if (!m_file)
        return false;
    bool written = fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
    // fclose stands first so that it runs even after a failed flush.
    written = fclose(m_file) == 0 && written;
    m_file = nullptr;
    if (written && rename(m_temp.c_str(), m_target.c_str()) == 0)
    {
        SyncFolderOf(m_target);
        return true;
    }
    unlink(m_temp.c_str());
    return false;
}

void CPartialFile::Discard()
{
    fclose(m_file);
    m_file = nullptr;
    unlink(m_temp.c_str());
}
