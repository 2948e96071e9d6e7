// Queue entries per second from SubmitTicket to the printer's import: the
// ticket controller's chain (an empty processing sequence, then the
// submission task: ticket load, content rows, conversion, LoadJob) on the
// task runner, against calling LoadJob directly with the same converted
// job, in one run. The job database is a private MariaDB; the printer is
// the test machine object.

#include "BenchDatabase.h"
#include "DataAccessProvider.h"
#include "JDFSequenceBuilder.h"
#include "JDFTicketAccessController.h"
#include "JDFTicketController.h"
#include "Logger.h"
#include "TaskRunner.h"
#include "TaskTestPrinter.h"
#include "TestServerMonitors.h"
#include "TicketRoutingPolicy.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Default visibility keeps this factory exported even when the build hides symbols; each call
// allocates a new converter and leaves it to the caller.
__attribute__((visibility("default"))) IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    return new CTaskJobConverter;
}

namespace
{
const int ENTRIES_PER_ITERATION = 200;
const wchar_t* const TICKET = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"DP1\" Type=\"DigitalPrinting\" "
                              L"JobID=\"J1\" Status=\"Waiting\" Version=\"1.3\"/>";

CTaskRunner* g_runner = nullptr;

// New entries as the intake stores them, each with one cached content file.
std::vector<std::wstring> AddEntries(int count)
{
    std::vector<std::wstring> ids;
    CDataAccessProvider* data = CDataAccessProvider::GetInstance();
    for (int entry = 0; entry < count; ++entry)
    {
        TicketTableRecord row;
        row.m_jdf = TICKET;
        row.m_state = 2;
        row.m_status = 1;
        row.m_holdDeviceId = L"Printer1";
        // AddTicket comes first: the queue entry id is not set here, and the content row and the
        // returned list both read it from the row afterwards.
        data->GetTicketDataProvider()->AddTicket(&row);
        ContentTableRecord content;
        content.m_queueEntryId = row.m_queueEntryId;
        content.m_cachedFilePath = L"/cache/" + row.m_queueEntryId + L".pdf";
        content.m_runId = L"R1";
        content.m_cacheState = 1;
        data->GetContentDataProvider()->AddRecord(&content);
        ids.push_back(row.m_queueEntryId);
    }
    return ids;
}

void SubmitTicketToImport(benchmark::State& state)
{
    CTestServerMonitorHub hub;
    auto machine = std::make_shared<CTaskMachine>();
    hub.AddMonitor(1)->SetMachine(machine);
    CJDFTicketAccessController access;
    CJDFSequenceBuilder sequence; // "jdfproc.xml" of the work folder names no step
    // The controller and the routing policy refer to each other, so the policy is built on the
    // controller's address and handed over in Init.
    CJDFTicketController controller;
    CTicketRoutingPolicy routing(&controller);
    if (!controller.Init(&routing, g_runner, &hub, &access, &sequence, nullptr) || !controller.Startup())
        state.SkipWithError("the controller did not start");
    // Running total over all iterations, because the machine lives through them and its import
    // list is compared as a whole: the first iteration waits for 200 imports, the second for 400.
    size_t imported = 0;
    for (auto _ : state)
    {
        // Database inserts stay outside the measured time, which runs from the first submission
        // until the polling loop sees the last import.
        state.PauseTiming();
        std::vector<std::wstring> ids = AddEntries(ENTRIES_PER_ITERATION);
        state.ResumeTiming();
        for (std::wstring& id : ids)
            controller.SubmitTicket(id);
        imported += ids.size();
        while (machine->Imports().size() < imported)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetItemsProcessed(static_cast<int64_t>(imported));
    // Stops the controller explicitly while the hub, the sequence and the routing policy it was
    // given still exist; the policy, declared last, is destroyed before the controller.
    controller.Shutdown();
}

void LoadJobDirectly(benchmark::State& state)
{
    CTaskMachine machine;
    CTaskJobConverter converter;
    JDF::JDFParser parser;
    parser.StringParse(JDF::WString(TICKET));
    JDF::JDFNode node = parser.GetDocument().GetJDFRoot();
    ContentFileMap files;
    AddContentFile(files, wxFileName(L"/cache/a.pdf"), L"R1");
    int64_t loaded = 0;
    for (auto _ : state)
    {
        // Conversion happens with the clock stopped, so only the LoadJob calls below are measured.
        state.PauseTiming();
        std::vector<IDeviceJob*> jobs;
        for (int entry = 0; entry < ENTRIES_PER_ITERATION; ++entry)
            jobs.push_back(converter.ConvertJDFToMachineJob(node, L"qe", L"", false, true, files, L""));
        state.ResumeTiming();
        for (IDeviceJob* job : jobs)
        {
            std::wstring id = L"qe";
            machine.LoadJob(job, id);
        }
        loaded += ENTRIES_PER_ITERATION;
    }
    state.SetItemsProcessed(loaded);
}

// Real time, since the work happens on other threads and the CPU time of the benchmark thread
// would miss it.
BENCHMARK(SubmitTicketToImport)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadJobDirectly)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    std::filesystem::create_directories(SUBMISSION_BENCH_WORK_DIR);
    // The order matters: the folder must exist before chdir, and the database starts only once the
    // process is inside it.
    if (!wx.IsOk() || chdir(SUBMISSION_BENCH_WORK_DIR) != 0 || !BenchDatabase::Start())
    {
        std::fprintf(stderr, "could not start wxWidgets, enter the work folder or start the private database\n");
        return 1;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // controller starts; the relative name puts it in the folder entered above.
    std::ofstream("jdfproc.xml") << "<?xml version=\"1.0\"?>\n<JDFProcessors ICSName=\"Base\"/>\n";
    BenchDatabase::UseForJobStore();
    Logger::Initialise()->SetLevel(0);
    CTaskRunner runner;
    g_runner = &runner;
    if (!runner.Init() || !runner.Startup())
    {
        std::fprintf(stderr, "could not start the task runner\n");
        BenchDatabase::Stop();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The runner stops before the database its tasks use.
    runner.Shutdown();
    BenchDatabase::Stop();
    return 0;
}
