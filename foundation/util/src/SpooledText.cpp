/*
 * Collects text in m_memory until a piece would pass the limit, then moves all of it to a nameless
 * file and appends there. From then on m_fd tells where the text lives, and both reading and
 * writing branch on it. File access uses explicit offsets, with m_size as the place of the next
 * write, so reads do not disturb appends.
 */
#include "SpooledText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// A file open for reading and writing that no folder names.
int OpenNamelessFile(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that point to missing O_TMPFILE support lead to the fallback; others, such as a
    // missing folder, are returned as they are.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // File systems without O_TMPFILE: a unique name, removed at once.
    std::string path = folder + "/spool.XXXXXX";
    const int named = ::mkostemp(&path[0], O_CLOEXEC);
    // The open descriptor keeps the file alive without a name; its space is freed when the
    // descriptor is closed.
    if (named >= 0)
        ::unlink(path.c_str());
    return named;
}

bool WriteAllAt(int fd, const char* data, size_t length, uint64_t offset)
{
    while (length > 0)
    {
        const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; no
        // progress at all counts as failure.
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}
} // namespace

CSpooledText::CSpooledText(std::string folder, size_t memoryLimit)
    : m_folder(folder.empty() ? TemporaryFolder() : std::move(folder))
    , m_memoryLimit(memoryLimit)
{
}

CSpooledText::~CSpooledText()
{
    Clear();
}

bool CSpooledText::Append(std::string_view piece)
{
    if (m_failed)
        return false;
    // With a limit of 10 and 6 bytes held, a piece of 4 stays in memory. A piece of 5 first moves
    // the 6 bytes to the file and is then written at offset 6.
    if (m_fd < 0 && m_memory.size() + piece.size() > m_memoryLimit && !MoveToFile())
        return !(m_failed = true);
    if (m_fd < 0)
        m_memory.append(piece);
    else if (!WriteAllAt(m_fd, piece.data(), piece.size(), m_size))
        return !(m_failed = true);
    m_size += piece.size();
    return true;
}

bool CSpooledText::MoveToFile()
{
    m_fd = OpenNamelessFile(m_folder);
    if (m_fd < 0 || !WriteAllAt(m_fd, m_memory.data(), m_memory.size(), 0))
        return false;
    // Swapping with an empty string gives the buffer back, which clear() need not do.
    std::string().swap(m_memory);
    return true;
}

bool CSpooledText::ReadAt(uint64_t offset, size_t length, std::string& piece) const
{
    piece.clear();
    // Reading exactly at the end succeeds with an empty piece; an offset beyond it fails.
    if (offset >= m_size)
        return offset == m_size;
    length = static_cast<size_t>(std::min<uint64_t>(length, m_size - offset));
    if (m_fd < 0)
    {
        piece.assign(m_memory, static_cast<size_t>(offset), length);
        return true;
    }
    piece.resize(length);
    size_t done = 0;
    while (done < length)
    {
        const ssize_t read = ::pread(m_fd, &piece[done], length - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        // The length was cut to what the text holds, so an end of file here means that bytes are
        // missing.
        if (read <= 0)
        {
            piece.clear();
            return false;
        }
        done += static_cast<size_t>(read);
    }
    return true;
}

bool CSpooledText::ReadPieces(const std::function<bool(std::string_view)>& write) const
{
    if (m_fd < 0)
    {
        for (size_t offset = 0; offset < m_memory.size(); offset += READ_PIECE)
        {
            if (!write(std::string_view(m_memory).substr(offset, READ_PIECE)))
                return false;
        }
        return true;
    }
    std::string piece;
    // Advances by what was read: READ_PIECE bytes at a time, less for the last piece. A piece is
    // never empty here, because offset is below m_size.
    for (uint64_t offset = 0; offset < m_size; offset += piece.size())
    {
        if (!ReadAt(offset, READ_PIECE, piece) || !write(piece))
            return false;
    }
    return true;
}

std::string CSpooledText::ToString() const
{
    if (m_fd < 0)
        return m_memory;
    std::string text;
    ReadPieces([&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

void CSpooledText::Clear()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    std::string().swap(m_memory);
    m_size = 0;
    // Lifts the failed state too, so Append works again after Clear.
    m_failed = false;
}
