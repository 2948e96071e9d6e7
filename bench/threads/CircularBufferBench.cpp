/*
 * Measures moving a 64 MiB stream from one thread to another through the ring against a
 * single-threaded memcpy of the same chunks. The writer thread fills free buffers and releases
 * them, while the benchmark thread takes filled ones, copies them out and releases them in turn.
 * Ending the supply lets the reading loop finish.
 */
#include "CircularBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// As the MIME decoder uses it: 8 buffers of 256 KiB.
constexpr int BUFFERS = 8;
constexpr int BUFFER_SIZE = 256 * 1024;
// 64 MiB is 67108864 bytes, exactly 256 buffers of 262144, so the fixed-size writes never run past
// the source.
constexpr size_t STREAM_BYTES = 64u << 20;

void BM_CircularBufferTwoThreads(benchmark::State& state)
{
    std::vector<unsigned char> source(STREAM_BYTES, 0x5A);
    std::vector<unsigned char> target(STREAM_BYTES);
    platformkit::CCircularBuffer ring(BUFFERS, BUFFER_SIZE);
    for (auto _ : state)
    {
        // The previous iteration ended the data supply, so the ring is reset before a new writer
        // starts.
        ring.reinit();
        std::thread writer([&] {
            for (size_t offset = 0; offset < STREAM_BYTES; offset += BUFFER_SIZE)
            {
                platformkit::CBuffer* buffer = ring.GetNextWriteBuffer();
                buffer->write(source.data() + offset, BUFFER_SIZE);
                ring.ReleaseBuffer(buffer);
            }
            ring.SetEndOfDataSupply();
        });
        size_t offset = 0;
        while (platformkit::CBuffer* buffer = ring.GetNextReadBuffer())
        {
            offset += static_cast<size_t>(buffer->CopyTo(target.data() + offset, buffer->GetDataLen()));
            ring.ReleaseBuffer(buffer);
        }
        writer.join();
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * STREAM_BYTES));
}

void BM_MemcpySameChunks(benchmark::State& state)
{
    std::vector<unsigned char> source(STREAM_BYTES, 0x5A);
    std::vector<unsigned char> target(STREAM_BYTES);
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < STREAM_BYTES; offset += BUFFER_SIZE)
            std::memcpy(target.data() + offset, source.data() + offset, BUFFER_SIZE);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy calls are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * STREAM_BYTES));
}
} // namespace

BENCHMARK(BM_CircularBufferTwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameChunks)->UseRealTime()->Unit(benchmark::kMillisecond);
