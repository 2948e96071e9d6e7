/*
 * Tests reading a ring of buffers as one continuous stream. Supply plays the writer: it fills a
 * buffer per piece and then marks the end, and the stream under test joins the pieces again. Where
 * the pieces outnumber the ring's buffers, Supply runs on a thread of its own while the test
 * reads.
 */
#include "CircularBufferLinkedInputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using platformkit::CBuffer;
using platformkit::CCircularBuffer;

// Puts each piece into a buffer of its own, then marks the end.
void Supply(CCircularBuffer& ring, const std::vector<std::string>& pieces)
{
    // An empty piece still takes a buffer, which gives the reader an empty one to cope with.
    for (const std::string& piece : pieces)
    {
        CBuffer* buffer = ring.GetNextWriteBuffer();
        buffer->write(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        ring.ReleaseBuffer(buffer);
    }
    ring.SetEndOfDataSupply();
}

TEST(CircularBufferLinkedInputStream, ByteReadsGiveEveryValueAndMinusOneOnlyAtTheEnd)
{
    CCircularBuffer ring(4, 4);
    Supply(ring, {std::string("\xFF\x00", 2), "", std::string("\x80\x01", 2)});
    CCircularBufferLinkedInputStream in(&ring);
    // Byte 0xFF must come back as 255: read as a signed char it would be -1 and look like the end.
    EXPECT_EQ(255, in.read());
    EXPECT_EQ(0, in.read());
    // The empty buffer between is passed over, not taken for the end.
    EXPECT_EQ(128, in.read());
    EXPECT_EQ(1, in.read());
    EXPECT_EQ(-1, in.read());
    EXPECT_EQ(-1, in.read());
}

TEST(CircularBufferLinkedInputStream, BlockReadsNeverCopyMoreThanAskedAndKeepTheRest)
{
    // Pieces shorter than the buffers, and a read longer than one buffer
    // while bytes are left over from the one before.
    const std::string data = "abcdefghijklmnopqrstuvwxyz0123";
    // Seven pieces go through three buffers, so the writer has to wait for the reader.
    CCircularBuffer ring(3, 8);
    std::thread writer(Supply, std::ref(ring),
                       std::vector<std::string>{"abc", "defghijk", "lmnopqrs", "tu", "", "vwxyz012", "3"});
    CCircularBufferLinkedInputStream in(&ring);
    std::string read;
    for (int length : {2, 10, 1, 9, 0, 20})
    {
        // Four guard characters follow the requested length; a copy that runs too far changes
        // them.
        std::vector<char> target(static_cast<size_t>(length) + 4, '#');
        const int got = in.read(target.data(), length);
        if (got == -1)
            break;
        ASSERT_LE(got, length);
        ASSERT_EQ(std::string(4, '#'), std::string(target.data() + length, 4)) << "written beyond the length";
        // A read may return less than asked, but 0 is allowed just for length 0; the end is -1.
        ASSERT_TRUE(length == 0 || got > 0);
        read.append(target.data(), static_cast<size_t>(got));
    }
    // Short reads may leave bytes behind after the six lengths above, so the rest is drained here.
    while (true)
    {
        char target[16];
        const int got = in.read(target, sizeof target);
        if (got == -1)
            break;
        read.append(target, static_cast<size_t>(got));
    }
    writer.join();
    EXPECT_EQ(data, read);
}

TEST(CircularBufferLinkedInputStream, ZeroLengthNegativeLengthAndNoRing)
{
    CCircularBuffer ring(2, 4);
    Supply(ring, {"ab"});
    CCircularBufferLinkedInputStream in(&ring);
    char target[4];
    EXPECT_EQ(0, in.read(target, 0));
    // A negative length is reported by throwing a string literal, hence the type const char*.
    EXPECT_THROW(in.read(target, -1), const char*);
    EXPECT_EQ(2, in.read(target, 4));
    EXPECT_EQ(-1, in.read(target, 4));

    // Made without a ring, the stream behaves as one already at its end.
    CCircularBufferLinkedInputStream unusable;
    EXPECT_EQ(-1, unusable.read());
    EXPECT_EQ(-1, unusable.read(target, 4));
}
} // namespace
