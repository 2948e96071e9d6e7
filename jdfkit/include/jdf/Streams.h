#pragma once

#include "jdf/WString.h"

#include <cstdio>
#include <string>
#include <vector>

namespace JDF
{

// A source of bytes. read() gives the next byte as 0 to 255, or -1 at the
// end; the block reads give the number of bytes read, or -1 at the end.
class InputStream
{
public:
    virtual ~InputStream() = default;

    virtual int available() { return 0; }
    virtual void close() {}
    virtual void mark(int /*readLimit*/) {}
    virtual bool markSupported() { return false; }
    virtual int read() = 0;
    virtual int read(char* buffer, int length) = 0;
    // Reads up to length bytes into buffer + offset, within bufferLength.
    virtual int read(char* buffer, int bufferLength, int offset, int length);
    virtual void reset() {}
    virtual long skip(long count);
};

// A sink of bytes. Failures throw a JDF::Exception.
class OutputStream
{
public:
    virtual ~OutputStream() = default;

    virtual void close() {}
    virtual void write(const char* buffer, int length) = 0;
    // Writes length bytes from buffer + offset, within bufferLength.
    virtual void write(const char* buffer, int bufferLength, int offset, int length);
    virtual void write(int byte);
    virtual void flush() {}
};

// A new file (truncated when it exists); the constructor throws when the
// file cannot be created.
class FileOutputStream : public OutputStream
{
public:
    explicit FileOutputStream(const WString& fileName);
    ~FileOutputStream() override;

    using OutputStream::write;
    void close() override;
    void write(const char* buffer, int length) override;
    void flush() override;

private:
    WString m_fileName;
    std::FILE* m_file = nullptr;
};

// Collects writes into blocks of the given size for the stream under it
// (not owned); close flushes and closes that stream.
class BufferedOutputStream : public OutputStream
{
public:
    explicit BufferedOutputStream(OutputStream* out, int size = 65536);
    ~BufferedOutputStream() override;

    using OutputStream::write;
    void close() override;
    void write(const char* buffer, int length) override;
    void flush() override;

private:
    OutputStream* m_out;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    bool m_closed = false;
};

// Bytes in memory.
class ByteArrayOutputStream : public OutputStream
{
public:
    explicit ByteArrayOutputStream(int initialSize = 32);

    using OutputStream::write;
    void write(const char* buffer, int length) override;
    void reset() { m_bytes.clear(); }
    int size() const { return static_cast<int>(m_bytes.size()); }
    const std::string& toByteArray() const { return m_bytes; }
    // One character per byte (values 0 to 255), not decoded.
    WString toString() const;

private:
    std::string m_bytes;
};

} // namespace JDF
