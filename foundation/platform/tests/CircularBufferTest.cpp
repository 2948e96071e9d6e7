/*
 * Exercises the ring of buffers between a writer and a reader: refused sizes, a stream across two
 * threads, waiting and waking, the end-of-data mark, reuse and double releases. A buffer goes from
 * the write queue to the writer, on release to the read queue, then to the reader and back. The
 * tests follow it by queue sizes, data lengths and pointers. Some of them rely on real sleeps and
 * time limits.
 */
#include "CircularBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono;
using namespace std::chrono_literals;
using platformkit::BUFTYPE_READ;
using platformkit::BUFTYPE_WRITE;
using platformkit::CBuffer;
using platformkit::CCircularBuffer;

namespace
{
std::string ConstructionError(int count, int size)
{
    try
    {
        CCircularBuffer ring(count, size);
    }
    catch (const char* text)
    {
        return text;
    }
    return "";
}

// Catches wide text, since ReleaseBuffer throws wide literals, while the constructor checked above
// throws narrow ones.
std::wstring ReleaseError(CCircularBuffer& ring, CBuffer* buffer)
{
    try
    {
        ring.ReleaseBuffer(buffer);
    }
    catch (const wchar_t* text)
    {
        return text;
    }
    return L"";
}
} // namespace

TEST(CircularBuffer, ConstructionRefusesNoBuffersAndNegativeSizes)
{
    const struct
    {
        int count, size;
        bool valid;
    } cases[] = {{0, 10, false}, {-1, 10, false}, {2, -1, false}, {2, 0, true}, {6, 65536, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ConstructionError(c.count, c.size), c.valid ? "" : "Invalid arguments nBuffers or Bufsize")
            << c.count << " x " << c.size;

    // Buffers of size 0 still pass through the queues as usual; the ring maps one page for them.
    CCircularBuffer empty(2, 0);
    EXPECT_EQ(empty.GetMaxBufferLen(), 0);
    EXPECT_EQ(empty.GetWriteQSize(), 2);
    EXPECT_EQ(empty.GetReadQSize(), 0);
}

TEST(CircularBuffer, StreamPassesWholeFromWriterToReader)
{
    std::vector<unsigned char> source(200000);
    // Fixed seeds here and in the writer make every run send the same bytes in the same pieces.
    std::mt19937 random(7);
    for (auto& byte : source)
        byte = static_cast<unsigned char>(random());

    CCircularBuffer ring(3, 1000);
    std::thread writer([&] {
        size_t offset = 0;
        std::mt19937 sizes(11);
        while (offset < source.size())
        {
            CBuffer* buffer = ring.GetNextWriteBuffer();
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->GetType(), BUFTYPE_WRITE);
            // Between 1 and 1000 bytes, cut to what is left at the end. Buffers are thus often
            // only partly filled, and the reader has to go by GetDataLen instead of the buffer
            // size.
            const size_t n = std::min<size_t>(1 + sizes() % 1000, source.size() - offset);
            buffer->write(source.data() + offset, static_cast<int>(n));
            offset += n;
            ring.ReleaseBuffer(buffer);
        }
        // Ends the reader's loop: GetNextReadBuffer returns null only when this mark is set and
        // the read queue is empty. Without it the reader would wait for ever after the last piece.
        ring.SetEndOfDataSupply();
    });
    std::vector<unsigned char> received;
    while (CBuffer* buffer = ring.GetNextReadBuffer())
    {
        EXPECT_EQ(buffer->GetType(), BUFTYPE_READ);
        const size_t at = received.size();
        received.resize(at + static_cast<size_t>(buffer->GetDataLen()));
        buffer->CopyTo(received.data() + at, buffer->GetDataLen());
        ring.ReleaseBuffer(buffer);
    }
    writer.join();
    EXPECT_TRUE(ring.IsEndOfDataSupply());
    EXPECT_EQ(received, source);
    // All three buffers have come back to the writer's side, so none was lost on the way.
    EXPECT_EQ(ring.GetWriteQSize(), 3);
}

TEST(CircularBuffer, ReleaseWakesTheWaitingPartnerAtOnce)
{
    // Twenty hand-overs in turn between two threads; each would cost up to
    // a 100 ms look-again step if a release did not wake the partner.
    CCircularBuffer ring(1, 4);
    constexpr int rounds = 20;
    const auto start = steady_clock::now();
    std::thread reader([&] {
        for (int round = 0; round < rounds; ++round)
        {
            CBuffer* buffer = ring.GetNextReadBuffer();
            ASSERT_NE(buffer, nullptr);
            ring.ReleaseBuffer(buffer);
        }
    });
    for (int round = 0; round < rounds; ++round)
    {
        CBuffer* buffer = ring.GetNextWriteBuffer();
        ASSERT_NE(buffer, nullptr);
        ring.ReleaseBuffer(buffer);
    }
    reader.join();
    // Twenty waits of the full 100 ms would add up to 2 s, so a limit of 1 s tells prompt wake-ups
    // from timed ones.
    EXPECT_LT(steady_clock::now() - start, 1s);
}

TEST(CircularBuffer, WriterWaitsForAFreeBuffer)
{
    CCircularBuffer ring(2, 4);
    CBuffer* first = ring.GetNextWriteBuffer();
    CBuffer* second = ring.GetNextWriteBuffer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A released write buffer goes to the read queue, not back to the writer. The write queue
    // therefore stays empty until the reader below takes this buffer and releases it, which is why
    // the third request yields the first buffer again.
    ring.ReleaseBuffer(first);
    std::atomic<bool> gotThird{false};
    std::thread writer([&] {
        CBuffer* third = ring.GetNextWriteBuffer();
        EXPECT_EQ(third, first);
        gotThird = true;
    });
    // Gives the writer time to reach its wait; a check made before it has asked for a buffer would
    // prove nothing.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(gotThird) << "no buffer is free yet";
    CBuffer* read = ring.GetNextReadBuffer();
    ring.ReleaseBuffer(read);
    writer.join();
    EXPECT_TRUE(gotThird);
}

TEST(CircularBuffer, EndOfDataReleasesAWaitingReader)
{
    CCircularBuffer ring(2, 4);
    // A non-null start value that is never dereferenced, so the null found below must come from
    // GetNextReadBuffer.
    CBuffer* result = reinterpret_cast<CBuffer*>(1);
    steady_clock::time_point returned;
    std::thread reader([&] {
        result = ring.GetNextReadBuffer();
        // Taken on the reader's own thread, so the time spent joining does not count. The main
        // thread reads it only after the join.
        returned = steady_clock::now();
    });
    std::this_thread::sleep_for(30ms);
    const auto marked = steady_clock::now();
    ring.SetEndOfDataSupply();
    reader.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_LT(returned - marked, 500ms);
    EXPECT_TRUE(ring.IsEndOfDataSupply());
}

TEST(CircularBuffer, EndOfDataWaitsUntilTheFilledBuffersAreRead)
{
    CCircularBuffer ring(2, 4);
    const unsigned char bytes[] = {1, 2};
    CBuffer* buffer = ring.GetNextWriteBuffer();
    buffer->write(bytes, 2);
    ring.ReleaseBuffer(buffer);
    ring.SetEndOfDataSupply();
    EXPECT_FALSE(ring.IsEndOfDataSupply()) << "a filled buffer is left";
    CBuffer* read = ring.GetNextReadBuffer();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDataLen(), 2);
    ring.ReleaseBuffer(read);
    EXPECT_TRUE(ring.IsEndOfDataSupply());
    // The mark is still set and nothing is queued, so this returns null at once instead of
    // waiting.
    EXPECT_EQ(ring.GetNextReadBuffer(), nullptr);
    // The writer still gets the free buffers after the end.
    EXPECT_NE(ring.GetNextWriteBuffer(), nullptr);

    // The read queue is still empty here, so the change to false comes from the mark alone.
    ring.ClearEndOfDataSupply();
    EXPECT_FALSE(ring.IsEndOfDataSupply());
}

TEST(CircularBuffer, ReinitFreesQueuedBuffersAndLeavesHandedOutOnes)
{
    CCircularBuffer ring(3, 4);
    const unsigned char bytes[] = {9, 9, 9};
    for (int index = 0; index < 2; ++index)
    {
        CBuffer* buffer = ring.GetNextWriteBuffer();
        buffer->write(bytes, 3);
        ring.ReleaseBuffer(buffer);
    }
    // One of the three buffers is now in the reader's hand, one is still filled in the read queue
    // and one was never used. reinit frees the filled one, which makes two free buffers, while the
    // one in hand keeps its 3 bytes.
    CBuffer* inHand = ring.GetNextReadBuffer();
    ring.SetEndOfDataSupply();
    EXPECT_TRUE(ring.reinit());
    EXPECT_EQ(ring.GetWriteQSize(), 2);
    EXPECT_EQ(ring.GetReadQSize(), 0);
    EXPECT_FALSE(ring.IsEndOfDataSupply());
    EXPECT_EQ(inHand->GetDataLen(), 3);
    CBuffer* free = ring.GetNextWriteBuffer();
    EXPECT_EQ(free->GetDataLen(), 0);
    EXPECT_NE(free, inHand);
}

TEST(CircularBuffer, ReinitZeroesWhatWasWrittenAndGiveBackFreesThePages)
{
    // Sizes that do not fall on page bounds; the fourth buffer stays unused.
    const size_t size = 100000;
    CCircularBuffer ring(4, static_cast<int>(size));
    EXPECT_EQ(ring.GetResidentBytes(), 0u) << "an unused ring holds no memory";
    std::vector<CBuffer*> inHand;
    for (int index = 0; index < 3; ++index)
    {
        CBuffer* buffer = ring.GetNextWriteBuffer();
        std::memset(buffer->GetBufPtr(), 0x5A, size);
        buffer->ReleaseBufPtr(static_cast<int>(size));
        inHand.push_back(buffer);
    }
    // One buffer is queued and two stay in hand, so reinit has to zero both kinds.
    ring.ReleaseBuffer(inHand[0]);
    const auto allZero = [&] {
        return std::all_of(inHand.begin(), inHand.end(), [&](CBuffer* buffer) {
            return std::all_of(buffer->GetBufPtr(), buffer->GetBufPtr() + size,
                               [](unsigned char byte) { return byte == 0; });
        });
    };
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));

    EXPECT_TRUE(ring.reinit());
    EXPECT_TRUE(allZero()) << "written bytes outlive a reinit";
    // Kept for the next use; the unused buffer was never touched.
    EXPECT_GE(ring.GetResidentBytes(), 3 * size);
    // The buffers lie next to each other from the start of the block, so only the last page is
    // shared with the unused one. With 4096-byte pages, 300000 bytes take 74 pages or 303104
    // bytes, which is within both bounds.
    EXPECT_LE(ring.GetResidentBytes(), 3 * size + 2 * page);
    // Held buffers keep their lengths, and what they get meanwhile is
    // zeroed by the next reinit.
    EXPECT_EQ(inHand[1]->GetDataLen(), static_cast<int>(size));
    std::memset(inHand[1]->GetBufPtr(), 0x77, size);
    EXPECT_TRUE(ring.reinit());
    EXPECT_TRUE(allZero());

    // Both must be back before the memory is given up, because GiveBackMemory discards the
    // contents of the whole block, including buffers in hand.
    ring.ReleaseBuffer(inHand[1]);
    ring.ReleaseBuffer(inHand[2]);
    EXPECT_TRUE(ring.reinit());
    ring.GiveBackMemory();
    EXPECT_EQ(ring.GetResidentBytes(), 0u);
    CBuffer* free = ring.GetNextWriteBuffer();
    EXPECT_EQ(free->GetDataLen(), 0);
    // A discarded page reads as zeroes when it is touched again.
    EXPECT_EQ(free->GetBufPtr()[0], 0);
}

TEST(CircularBuffer, ReleasingABufferTwiceIsABadState)
{
    CCircularBuffer ring(1, 4);
    CBuffer* buffer = ring.GetNextWriteBuffer();
    // The buffer keeps its write type after the release, so a second release pushes it to the read
    // queue again. That queue already holds 1 of at most 1 buffers, and the push throws.
    ring.ReleaseBuffer(buffer);
    EXPECT_EQ(ReleaseError(ring, buffer), L" \nCircular Buffer is in bad state");

    buffer = ring.GetNextReadBuffer();
    // The type is now read, so the second release overfills the write queue instead. That path
    // also prints its text before it throws, hence the capture.
    ring.ReleaseBuffer(buffer);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReleaseError(ring, buffer), L" \nCircular Buffer is in bad state");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n PushToWrite Circular Buffer is in bad state");
    // The ring still works.
    EXPECT_EQ(ring.GetNextWriteBuffer(), buffer);
    EXPECT_EQ(ReleaseError(ring, nullptr), L"");
}
