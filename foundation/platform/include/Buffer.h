#pragma once

namespace platformkit
{
// The role in which a ring buffer was last handed out.
enum BUFTYPE
{
    BUFTYPE_READ = 0,
    BUFTYPE_WRITE = 1
};

// A view of one buffer of a ring: a slice of the ring's memory, the bytes
// of it that hold data, and the role of its last hand-out. Invalid
// arguments are thrown as constant wide texts. Buffers are never copied.
class CBuffer
{
public:
    CBuffer(unsigned char* data, int capacity);
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    int GetDataLen() const { return m_length; }
    int GetBufLen() const { return m_capacity; }
    BUFTYPE GetType() const { return m_type; }
    void SetType(BUFTYPE type) { m_type = type; }

    // Copies n bytes to the start of the buffer; they become its data.
    int write(const unsigned char* source, int n);
    // Copies the first n bytes, or n bytes from offset, of the data out.
    int CopyTo(unsigned char* destination, int n) const;
    int CopyTo(unsigned char* destination, int offset, int n) const;
    // For filling in place: the slice, then the number of bytes written.
    unsigned char* GetBufPtr() { return m_data; }
    bool ReleaseBufPtr(int n);
    // Zeroes the data; its length stays.
    void clear();
    // Zeroes the data and empties the buffer.
    void reinit();

private:
    unsigned char* m_data;
    int m_capacity;
    int m_length = 0;
    BUFTYPE m_type = BUFTYPE_READ;
};
} // namespace platformkit
