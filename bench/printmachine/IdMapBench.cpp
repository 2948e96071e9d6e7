// The job id-map file: 2,000 imports recorded one by one through the
// machine object (each a rewrite of the file) against the same 2,000 pairs
// written in one save, in the same run; and what one import's pair and
// its removal cost with 10, 300 and 1,000 printer jobs in the file. Files
// live in a folder of the bench's own under the system's temporary folder.
//
// Run: build/bin/printmachine_bench --benchmark_filter='Recorded|Written|OnePair'

#include "BenchFolder.h"
#include "MarloMachine.h"
#include "ticket/TicketAccessApi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const int PAIR_COUNT = 2000;

void RecordedOneByOne(benchmark::State& state)
{
    for (auto _ : state)
    {
        CBenchFolder folder;
        auto machine = CMarloMachine::GetInstance();
        for (int i = 1; i <= PAIR_COUNT; ++i)
            machine->SaveDataInAdapterFile(static_cast<int16_t>(i), L"Q" + std::to_wstring(i), false);
    }
    state.SetItemsProcessed(state.iterations() * PAIR_COUNT);
}

void WritePairs(int count)
{
    HSTICKET_ACCESS ticket = CreateTicket("PrintBridgeData.xml");
    const STICKET_MODIFY& modify = *static_cast<const STICKET_MODIFY*>(ticket);
    for (int i = 1; i <= count; ++i)
    {
        modify.AddParameter("JDF/QueueEntry/Id", "Q" + std::to_string(i));
        modify.AddParameter("Device/Job/Id", i);
    }
    DestroyTicket(ticket);
}

void WrittenInOneSave(benchmark::State& state)
{
    for (auto _ : state)
    {
        CBenchFolder folder;
        WritePairs(PAIR_COUNT);
    }
    state.SetItemsProcessed(state.iterations() * PAIR_COUNT);
}

// One pair added and removed again (two changes) in a file of that many.
void OnePairAddedAndRemoved(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CBenchFolder folder;
    WritePairs(count);
    auto machine = CMarloMachine::GetInstance();
    const auto id = static_cast<int16_t>(count + 1);
    for (auto _ : state)
    {
        machine->SaveDataInAdapterFile(id, L"Q-NEW", false);
        machine->SaveDataInAdapterFile(id, L"Q-NEW", true);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
} // namespace

BENCHMARK(RecordedOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WrittenInOneSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OnePairAddedAndRemoved)->Arg(10)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
