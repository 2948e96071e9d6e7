// The job id-map file: 2,000 imports recorded one by one through the
// machine object (each a rewrite of the file) against the same 2,000 pairs
// written in one save, in the same run. Files live in a folder of the
// bench's own under the system's temporary folder.
//
// Run: build/bin/printmachine_bench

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

void WrittenInOneSave(benchmark::State& state)
{
    for (auto _ : state)
    {
        CBenchFolder folder;
        HSTICKET_ACCESS ticket = CreateTicket("PrintBridgeData.xml");
        const STICKET_MODIFY& modify = *static_cast<const STICKET_MODIFY*>(ticket);
        for (int i = 1; i <= PAIR_COUNT; ++i)
        {
            modify.AddParameter("JDF/QueueEntry/Id", "Q" + std::to_string(i));
            modify.AddParameter("Device/Job/Id", i);
        }
        DestroyTicket(ticket);
    }
    state.SetItemsProcessed(state.iterations() * PAIR_COUNT);
}
} // namespace

BENCHMARK(RecordedOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WrittenInOneSave)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
