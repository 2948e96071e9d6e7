/*
 * Implements byte streams: the base classes build range-checked, skipping and single-byte calls on
 * the plain read and write that derived streams supply. Output goes to a file, to memory or
 * through a buffer in front of another stream. Failures are thrown as Exception, except in
 * destructors, so callers who need to know that their data was written must call close themselves.
 */
#include "jdf/Streams.h"

#include "jdf/Exception.h"

#include <cerrno>
#include <algorithm>
#include <cstring>


namespace JDF
{

int InputStream::read(char* buffer, int bufferLength, int offset, int length)
{
    // Subtracting instead of adding offset and length avoids integer overflow. For a buffer of 10
    // and offset 8, a length of 3 is refused because only 2 remain.
    if (!buffer || offset < 0 || length < 0 || offset > bufferLength || length > bufferLength - offset)
        throw Exception(L"InputStream::read: arguments out of bounds");
    return read(buffer + offset, length);
}

long InputStream::skip(long count)
{
    char scratch[4096];
    long skipped = 0;
    while (skipped < count)
    {
        // Reads and discards at most 4096 bytes at a time: skipping 10000 takes 4096, 4096 and
        // 1808 when each read is filled. The result is smaller than count if the data ends early.
        const long chunk = count - skipped < static_cast<long>(sizeof scratch) ? count - skipped
                                                                               : static_cast<long>(sizeof scratch);
        const int got = read(scratch, static_cast<int>(chunk));
        if (got <= 0)
            break;
        skipped += got;
    }
    return skipped;
}

void OutputStream::write(const char* buffer, int bufferLength, int offset, int length)
{
    if (!buffer || offset < 0 || length < 0 || offset > bufferLength || length > bufferLength - offset)
        throw Exception(L"OutputStream::write: arguments out of bounds");
    write(buffer + offset, length);
}

void OutputStream::write(int byte)
{
    // Keeps only the low eight bits, so 257 is written as 1.
    const char value = static_cast<char>(byte);
    write(&value, 1);
}

FileOutputStream::FileOutputStream(const WString& fileName)
    : m_fileName(fileName), m_file(std::fopen(fileName.GetUTF8String().c_str(), "wb"))
{
    if (!m_file)
        throw Exception(L"Cannot create " + fileName + L": " + WString(std::strerror(errno)));
}

FileOutputStream::~FileOutputStream()
{
    if (m_file)
        std::fclose(m_file);
}

void FileOutputStream::close()
{
    if (!m_file)
        return;
    // fclose writes out what the C library still holds, so a write error may first show up here.
    const bool closed = std::fclose(m_file) == 0;
    // Cleared before the throw, so that neither the destructor nor a second close touches the
    // closed file again.
    m_file = nullptr;
    if (!closed)
        throw Exception(L"Cannot write " + m_fileName);
}

void FileOutputStream::write(const char* buffer, int length)
{
    if (!m_file)
        throw Exception(L"Writing to a closed file: " + m_fileName);
    if (length > 0 && std::fwrite(buffer, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))
        throw Exception(L"Cannot write " + m_fileName + L": " + WString(std::strerror(errno)));
}

void FileOutputStream::flush()
{
    if (m_file && std::fflush(m_file) != 0)
        throw Exception(L"Cannot write " + m_fileName);
}

BufferedOutputStream::BufferedOutputStream(OutputStream* out, int size)
    : m_out(out), m_buffer(static_cast<size_t>(size > 0 ? size : 1))
{
}

BufferedOutputStream::~BufferedOutputStream()
{
    // Bytes not flushed by close are written when possible; a destructor
    // cannot report a failure.
    try
    {
        if (!m_closed)
            flush();
    }
    catch (const Exception&)
    {
    }
}

void BufferedOutputStream::close()
{
    if (m_closed)
        return;
    flush();
    m_closed = true;
    if (m_out)
        m_out->close();
}

void BufferedOutputStream::write(const char* buffer, int length)
{
    if (m_closed || !m_out)
        throw Exception(L"Writing to a closed stream");
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    while (left > 0)
    {
        // With an empty buffer, a block at least as large as the buffer goes straight through. For
        // a buffer of 8 holding 5 bytes, a write of 20 copies 3, flushes, and passes the other 17
        // on directly.
        if (m_used == 0 && left >= m_buffer.size())
        {
            m_out->write(buffer, static_cast<int>(left));
            return;
        }
        const size_t room = std::min(left, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, buffer, room);
        m_used += room;
        buffer += room;
        left -= room;
        if (m_used == m_buffer.size())
            flush();
    }
}

void BufferedOutputStream::flush()
{
    if (!m_out || m_used == 0)
        return;
    const size_t used = m_used;
    // Reset before writing, so that if the write throws, the destructor does not send the same
    // bytes again.
    m_used = 0;
    m_out->write(m_buffer.data(), static_cast<int>(used));
    m_out->flush();
}

ByteArrayOutputStream::ByteArrayOutputStream(int initialSize)
{
    m_bytes.reserve(static_cast<size_t>(initialSize > 0 ? initialSize : 0));
}

void ByteArrayOutputStream::write(const char* buffer, int length)
{
    if (length > 0)
        m_bytes.append(buffer, static_cast<size_t>(length));
}

WString ByteArrayOutputStream::toString() const
{
    WString text;
    text.resize(m_bytes.size());
    // Each byte becomes one character of the same value, with no UTF-8 decoding. The cast to
    // unsigned char keeps bytes from 128 up from being sign-extended.
    for (size_t i = 0; i < m_bytes.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(m_bytes[i]));
    return text;
}

} // namespace JDF
