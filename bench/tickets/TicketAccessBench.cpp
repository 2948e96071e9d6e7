// Set and get of 100,000 keys through the single-ticket access API against
// a plain std::map<std::string, double> in the same run.
//
// Run: build/bin/tktstore_bench

#include "ticket/TicketAccessApi.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace
{
const size_t KEY_COUNT = 100000;

const std::vector<std::string>& Keys()
{
    // Built once, on the first call, and shared by both benchmarks, which fetch the keys before
    // their timed loops.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        k.reserve(KEY_COUNT);
        // Key 12345 becomes "Section45/Key12345", which gives 100 sections with 1000 distinct keys
        // each.
        for (size_t i = 0; i < KEY_COUNT; ++i)
            k.push_back("Section" + std::to_string(i % 100) + "/Key" + std::to_string(i));
        return k;
    }();
    return keys;
}

void TicketSetAndGet(benchmark::State& state)
{
    const std::vector<std::string>& keys = Keys();
    for (auto _ : state)
    {
        // The ticket is created and destroyed in each iteration, inside the measured time, as the
        // map is below.
        HSTICKET_ACCESS ticket = CreateTicket(nullptr);
        const STICKET_MODIFY& modify = *static_cast<const STICKET_MODIFY*>(ticket);
        for (size_t i = 0; i < keys.size(); ++i)
            modify.SetParameter(keys[i].c_str(), static_cast<double>(i) + 0.5);
        double sum = 0;
        for (const std::string& key : keys)
            sum += modify.GetDoubleParameter(key.c_str(), 0.0);
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(sum);
        DestroyTicket(ticket);
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void MapSetAndGet(benchmark::State& state)
{
    const std::vector<std::string>& keys = Keys();
    for (auto _ : state)
    {
        // Local to the iteration, so allocating and freeing the map's nodes counts towards the
        // time as well.
        std::map<std::string, double> values;
        for (size_t i = 0; i < keys.size(); ++i)
            values[keys[i]] = static_cast<double>(i) + 0.5;
        double sum = 0;
        for (const std::string& key : keys)
        {
            const auto it = values.find(key);
            // An absent key adds 0.0, the same default the ticket read passes.
            sum += it == values.end() ? 0.0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
} // namespace

BENCHMARK(TicketSetAndGet)->Unit(benchmark::kMillisecond);
BENCHMARK(MapSetAndGet)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
