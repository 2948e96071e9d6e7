// Job events kept for the job database: the time to keep 2,000 events (each
// added to the kept-events file as the database refuses it), the time to
// apply them again once the database is back (a new dispatcher taking the
// file up, as at a start, each event through its handler against a private
// MariaDB), and meanwhile the wait of an event of an entry with nothing
// kept, from OnJobEvent until its row is written and its signal asked for.
// Three runs; each figure with its median and the load average beside.

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "EventBenchFolder.h"
#include "IStatusSignalGenerator.h"
#include "JobEventDispatcher.h"
#include "KeptJobEvents.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const int EVENTS = 2000;
const int ENTRIES = 20;
const int RUNS = 3;

// Notes when the entry watched gets its signal request.
class CWatchingGenerator : public IStatusSignalGenerator
{
public:
    explicit CWatchingGenerator(std::wstring watched) : m_watched(std::move(watched)) {}
    int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo*) override
    {
        if (ticket && ticket->m_queueEntryId == m_watched && !m_seen)
        {
            m_at = Clock::now();
            m_seen = true;
        }
        return 0;
    }
    int GenerateDeviceStatusSignal(DeviceTableRecord*) override { return 0; }
    int GenerateReuturnQueueEntry(TicketTableRecord*) override { return 0; }

    bool Seen() const { return m_seen; }
    Clock::time_point At() const { return m_at; }

private:
    std::wstring m_watched;
    std::atomic<bool> m_seen{false};
    Clock::time_point m_at;
};

std::wstring AddEntry(int n)
{
    TicketTableRecord ticket;
    ticket.m_jdf = L"<JDF ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J" + std::to_wstring(n) + L"\"/>";
    ticket.m_jobId = L"J" + std::to_wstring(n);
    ticket.m_jobPartId = L"P1";
    ticket.m_senderId = L"bench";
    ticket.m_state = 1;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->AddTicket(&ticket);
    return ticket.m_queueEntryId;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct SRun
{
    double keep;
    double replay;
    double otherWait;
};

SRun RunOnce(const std::string& path)
{
    BenchDatabase::RunSql("DELETE FROM JDFTICKET;");
    std::filesystem::remove(path);
    std::vector<std::wstring> entries;
    for (int n = 0; n < ENTRIES; ++n)
        entries.push_back(AddEntry(n));
    const std::wstring other = AddEntry(ENTRIES);

    SRun run{};
    {
        CKeptJobEvents kept(path, EVENTS);
        CDeviceJobEventInfo info;
        info.strStatusMsg = L"Printing";
        const Clock::time_point begun = Clock::now();
        for (int n = 0; n < EVENTS; ++n)
        {
            info.strQueueEntryID = entries[n % ENTRIES];
            info.nDeviceJobStatus = n % 2 ? 6 : 3;
            kept.Keep(SKeptJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, info, false));
        }
        run.keep = Milliseconds(Clock::now() - begun);
    }

    CWatchingGenerator generator(other);
    CJobEventDispatcher dispatcher(path);
    dispatcher.Init(&generator, nullptr, nullptr);
    const Clock::time_point begun = Clock::now();
    dispatcher.Startup();
    CDeviceJobEventInfo info;
    info.strQueueEntryID = other;
    info.nDeviceJobStatus = 6;
    info.strStatusMsg = L"Printing";
    const Clock::time_point sent = Clock::now();
    dispatcher.OnJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, &info);
    while (dispatcher.KeptEvents() > 0 || !generator.Seen())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.replay = Milliseconds(Clock::now() - begun);
    run.otherWait = Milliseconds(generator.At() - sent);
    dispatcher.Shutdown();
    return run;
}

int RunAll()
{
    const std::string path = std::string(EVENT_BENCH_WORK_DIR) + "/KeptJobEvents.xml";
    std::vector<double> keeps, replays, waits;
    for (int n = 0; n < RUNS; ++n)
    {
        const SRun run = RunOnce(path);
        keeps.push_back(run.keep);
        replays.push_back(run.replay);
        waits.push_back(run.otherWait);
        std::printf("run %d: keep %d events %.1f ms, apply them again %.1f ms, another entry's event waited %.1f ms "
                    "(load %s)\n",
                    n + 1, EVENTS, run.keep, run.replay, run.otherWait, BenchFigures::LoadAverage().c_str());
    }
    std::printf("median of %d: keep %.1f ms, apply again %.1f ms, another entry's wait %.1f ms (load %s)\n", RUNS,
                BenchFigures::Median(keeps), BenchFigures::Median(replays), BenchFigures::Median(waits),
                BenchFigures::LoadAverage().c_str());
    return 0;
}
} // namespace

int main()
{
    return RunInEventBenchFolder([] {
        return BenchDatabase::RunOnDatabase("DELETE FROM JDFTICKET;", [] {
            BenchDatabase::UseForJobStore();
            return RunAll();
        });
    });
}
