/*
 * Tests the buffer over small local arrays: which arguments make write and CopyTo throw, whether
 * written bytes come back whole and from an offset, and how far clearing and emptying reach.
 * Thrown turns a thrown text into a return value, so failing and passing calls can share one
 * table.
 */
#include "Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using platformkit::CBuffer;

namespace
{
// The text thrown by call, or "" when it throws nothing.
std::wstring Thrown(const std::function<void()>& call)
{
    // Only wide-string texts are caught; an exception of another type leaves this function and
    // fails the test.
    try
    {
        call();
    }
    catch (const wchar_t* text)
    {
        return text;
    }
    return L"";
}
} // namespace

TEST(Buffer, InvalidArgumentsThrowTheirTexts)
{
    unsigned char memory[8] = {};
    unsigned char out[16] = {};
    const unsigned char in[16] = {1, 2, 3};
    CBuffer buffer(memory, 8);
    // Four bytes are held from here on, and a refused write leaves that length alone. The copy
    // cases are therefore measured against 4, not against the capacity of 8: offset 2 with 2 bytes
    // just fits, offset 3 with 2 does not.
    buffer.write(in, 4);
    const std::wstring writeFailure = L"CBuffer::write Invalid argumments";
    const std::wstring copyFailure = L"CBuffer::CopyTo Invalid argumments";
    const struct
    {
        const char* what;
        std::function<void()> call;
        std::wstring thrown;
    } cases[] = {
        {"write of capacity + 1", [&] { buffer.write(in, 9); }, writeFailure},
        {"write of a negative count", [&] { buffer.write(in, -1); }, writeFailure},
        {"write from nowhere", [&] { buffer.write(nullptr, 2); }, writeFailure},
        {"copy of 0 bytes", [&] { buffer.CopyTo(out, 0); }, copyFailure},
        {"copy beyond the data", [&] { buffer.CopyTo(out, 5); }, copyFailure},
        {"copy to nowhere", [&] { buffer.CopyTo(nullptr, 1); }, copyFailure},
        {"copy from a negative offset", [&] { buffer.CopyTo(out, -1, 2); }, copyFailure},
        {"copy from offset past the data", [&] { buffer.CopyTo(out, 3, 2); }, copyFailure},
        {"copy ending at the data's end", [&] { buffer.CopyTo(out, 2, 2); }, L""},
        {"write of the whole capacity", [&] { buffer.write(in, 8); }, L""},
    };
    // The cases share one buffer and run in order. The whole-capacity write must stay last: it
    // raises the length to 8, after which the copy of 5 bytes would no longer throw.
    for (const auto& c : cases)
        EXPECT_EQ(Thrown(c.call), c.thrown) << c.what;
}

TEST(Buffer, CopiesOutWhatWasWritten)
{
    unsigned char memory[8] = {};
    CBuffer buffer(memory, 8);
    const unsigned char in[] = {10, 11, 12, 13, 14};
    EXPECT_EQ(buffer.write(in, 5), 5);
    EXPECT_EQ(buffer.GetDataLen(), 5);
    unsigned char out[5] = {};
    EXPECT_EQ(buffer.CopyTo(out, 5), 5);
    EXPECT_EQ(std::memcmp(out, in, 5), 0);
    EXPECT_EQ(buffer.CopyTo(out, 3, 2), 2);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(out[1], 14);
}

TEST(Buffer, FillingInPlaceAndClearing)
{
    unsigned char memory[16];
    std::memset(memory, 0xAB, sizeof memory);
    // The buffer gets 12 of the 16 bytes, and the 0xAB fill shows which bytes clear has touched.
    CBuffer buffer(memory, 12);
    EXPECT_EQ(buffer.GetBufPtr(), memory);
    EXPECT_FALSE(buffer.ReleaseBufPtr(13));
    EXPECT_FALSE(buffer.ReleaseBufPtr(-1));
    EXPECT_EQ(buffer.GetDataLen(), 0);
    EXPECT_TRUE(buffer.ReleaseBufPtr(10));

    buffer.clear();
    EXPECT_EQ(buffer.GetDataLen(), 10);
    EXPECT_EQ(std::vector<unsigned char>(memory, memory + 10), std::vector<unsigned char>(10, 0));
    EXPECT_EQ(memory[10], 0xAB) << "only the data is zeroed";

    buffer.reinit();
    EXPECT_EQ(buffer.GetDataLen(), 0);
    EXPECT_EQ(buffer.GetBufLen(), 12);
}
