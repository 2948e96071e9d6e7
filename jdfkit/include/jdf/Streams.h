#pragma once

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

} // namespace JDF
