// Base64 decoding throughput (characters read per second) of 64 MB of text
// in MIME's 76-character lines, read from a stream in 64 KiB pieces as the
// MIME decoder does, against copying the same text with memcpy. (Decoding
// into a fresh string mostly measures the new pages it fills.)
#include "MemoryInputStream.h"
#include "jdf/Base64.h"
#include "jdf/Streams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace
{

const std::string& Text()
{
    static const std::string text = [] {
        std::string bytes(48u * 1024 * 1024, '\0');
        std::mt19937_64 random(7);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
        {
            const uint64_t value = random();
            std::memcpy(&bytes[i], &value, 8);
        }
        return JDF::BASE64Encoder().encodeBuffer(bytes);
    }();
    return text;
}

class CountingStream : public JDF::OutputStream
{
public:
    void write(const char*, int length) override { m_bytes += static_cast<size_t>(length); }
    size_t m_bytes = 0;
};


void DecodeStream(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
    {
        MemoryInputStream in(text);
        CountingStream out;
        JDF::BASE64Decoder().decodeBuffer(in, out);
        benchmark::DoNotOptimize(out.m_bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void CopyText(benchmark::State& state)
{
    const std::string& text = Text();
    std::string copy(text.size(), '\0');
    for (auto _ : state)
    {
        std::memcpy(&copy[0], text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(DecodeStream)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
