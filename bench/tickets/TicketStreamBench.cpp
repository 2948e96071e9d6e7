// Reading a single-ticket byte stream whose one long key holds many
// values: the key grows with the stream (N characters, N / 8 values), so a
// reader that copied the key for every value would take time growing with
// the square of the stream; this one should grow with the stream.
//
// Run: build/bin/tktstore_stream_bench

#include "SetMultiParList.h"
#include "ticket/TicketBinStream.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
std::string LongKeyStream(size_t keyLength)
{
    const std::string key(keyLength, 'k');
    std::vector<int> values(keyLength / 8);
    std::vector<SETMULTIPAR> rows;
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<int>(i);
        rows.push_back({key.c_str(), PT_INT, &values[i], static_cast<int>(i), false});
    }
    rows.push_back({MULTIPAR_END, PT_NULL, nullptr, 0, false});
    std::string stream;
    STICKET_BINSTREAM::Write(stream, rows.data(), 0);
    return stream;
}

void ReadLongKeyStream(benchmark::State& state)
{
    const std::string stream = LongKeyStream(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        SETMULTIPAR_LIST rows(false);
        if (!STICKET_BINSTREAM::Read(rows, stream.data(), stream.size(), false))
            state.SkipWithError("the stream was refused");
        benchmark::DoNotOptimize(rows.Size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
} // namespace

BENCHMARK(ReadLongKeyStream)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
