// Empty ticket tasks per second through the ticket controller (queued on
// its thread, run on the task runner's pool, reported back, the next step
// chosen with the entry's row read again, deleted), spread over 1 and over
// 100 queue entries, against handing the same tasks to the task runner
// directly, in one run. The controller reads rows from a private MariaDB.

#include "BenchDatabase.h"
#include "ConfigStore.h"
#include "JDFCTask.h"
#include "JDFTicketController.h"
#include "Logger.h"
#include "TaskRunner.h"
#include "TicketRoutingPolicy.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
const int TASKS_PER_ITERATION = 1000;

std::atomic<int> g_deleted{0};

class CEmptyTask : public CJDFCTask
{
public:
    explicit CEmptyTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}
    ~CEmptyTask() override { ++g_deleted; }
    void DoTask(ITaskRunningThread*) override {}
};

// Every work item is one empty task that needs no print server.
class CEmptySteps : public ITicketSteps, public CTicketStep
{
public:
    const CTicketStep* FirstStep(const STicketWork&, const TicketTableRecord&, STicketEntryFlags&) const override
    {
        return this;
    }
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CEmptyTask(context.work.strQueueEntryID);
    }
};

// Deletes each task when told, as the controller would.
class CDeletingOwner : public ITaskOwner
{
public:
    void TaskExecutionCompleted(ITask* task) override { delete task; }
};

void WaitForDeleted(int count)
{
    while (g_deleted < count)
        std::this_thread::yield();
}

// The runner both benchmarks hand their tasks to; made in main.
CTaskRunner* g_runner = nullptr;

CTaskRunner& Runner()
{
    return *g_runner;
}

void ThroughController(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    CEmptySteps steps;
    CJDFTicketController controller(&steps);
    CTicketRoutingPolicy routing(&controller);
    if (!controller.Init(&routing, &Runner(), nullptr, nullptr, nullptr, nullptr) || !controller.Startup())
        state.SkipWithError("the controller did not start");
    std::wstring ids[100];
    for (int entry = 0; entry < entries; ++entry)
        ids[entry] = L"bench-" + std::to_wstring(entry);
    for (auto _ : state)
    {
        g_deleted = 0;
        for (int task = 0; task < TASKS_PER_ITERATION; ++task)
            controller.SubmitTicket(ids[task % entries]);
        WaitForDeleted(TASKS_PER_ITERATION);
    }
    state.SetItemsProcessed(state.iterations() * TASKS_PER_ITERATION);
}

void TakeTaskDirectly(benchmark::State& state)
{
    CDeletingOwner owner;
    for (auto _ : state)
    {
        g_deleted = 0;
        for (int task = 0; task < TASKS_PER_ITERATION; ++task)
        {
            auto* empty = new CEmptyTask(L"bench");
            empty->SetTaskOwner(&owner);
            Runner().TakeTask(empty);
        }
        WaitForDeleted(TASKS_PER_ITERATION);
    }
    state.SetItemsProcessed(state.iterations() * TASKS_PER_ITERATION);
}

BENCHMARK(ThroughController)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TakeTaskDirectly)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    std::filesystem::create_directories(CONTROLLER_BENCH_WORK_DIR);
    if (!wx.IsOk() || chdir(CONTROLLER_BENCH_WORK_DIR) != 0 || !BenchDatabase::Start())
    {
        std::fprintf(stderr, "could not start wxWidgets, enter the work folder or start the private database\n");
        return 1;
    }
    BenchDatabase::UseForJobStore();
    Logger::Initialise()->SetLevel(0);
    CTaskRunner runner;
    g_runner = &runner;
    if (!Runner().Init() || !Runner().Startup())
    {
        std::fprintf(stderr, "could not start the task runner\n");
        BenchDatabase::Stop();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Runner().Shutdown();
    BenchDatabase::Stop();
    return 0;
}
