// Job events per second from the dispatcher's OnJobEvent to the updated
// JDFTICKET row and the queued signal request (handler made and queued,
// run on the handler thread: status, status text and state written, the
// row read, the job's subscriptions looked up by the real signal generator
// and its request queued), against issuing the same three UPDATE
// statements directly on one connection, in one run.

#include "BenchDatabase.h"
#include "DataAccessProvider.h"
#include "DatabaseConnection.h"
#include "DeviceJobEventInfo.h"
#include "EventBenchFolder.h"
#include "JobEventDispatcher.h"
#include "StatusSignalGeneratorThread.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <string>
#include <thread>

namespace
{
// The real generator, counting the requests it queued.
class CCountingGenerator : public IStatusSignalGenerator
{
public:
    CCountingGenerator() : m_generator(nullptr, nullptr) { m_generator.Init(); }
    int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info) override
    {
        const int result = m_generator.GenerateTicketStatusSignal(ticket, info);
        // Counted after the real generator has returned and whatever its result, so a waiter is
        // released only once that work is over, and a failed request does not leave it waiting.
        ++m_requests;
        return result;
    }
    int GenerateDeviceStatusSignal(DeviceTableRecord* device) override
    {
        return m_generator.GenerateDeviceStatusSignal(device);
    }
    int GenerateReuturnQueueEntry(TicketTableRecord* ticket) override
    {
        return m_generator.GenerateReuturnQueueEntry(ticket);
    }

    // Takes the running total since construction, not a number per iteration, and returns only
    // when that many ticket signals have been handled. Device signals and returned queue entries
    // do not count.
    void WaitFor(long requests) const
    {
        while (m_requests < requests)
            std::this_thread::yield();
    }

private:
    // Never started: what it queues is freed with it.
    CStatusSignalGeneratorThread m_generator;
    // Raised on the thread that runs the event handler and read on the benchmark's thread, hence
    // atomic.
    std::atomic<long> m_requests{0};
};

// Empties both tables first, so each call leaves one ticket with one subscription however often
// the benchmark function is run. The ticket goes in before the subscription because its queue
// entry id is read back from the record afterwards.
std::wstring AddJob()
{
    BenchDatabase::RunSql("DELETE FROM JDFTICKET; DELETE FROM STATSSUBS;");
    TicketTableRecord ticket;
    ticket.m_jdf = L"<JDF ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J1\" JobPartID=\"P1\"/>";
    ticket.m_jobId = L"J1";
    ticket.m_jobPartId = L"P1";
    ticket.m_senderId = L"bench";
    ticket.m_state = 2;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->AddTicket(&ticket);
    StatusSubTableRecord subscription;
    subscription.m_url = L"http://127.0.0.1:9/signals";
    subscription.m_queueEntryId = ticket.m_queueEntryId;
    subscription.m_jobId = L"J1";
    subscription.m_jobPartId = L"P1";
    subscription.m_senderId = L"bench";
    CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->AddRecord(&subscription);
    return ticket.m_queueEntryId;
}

void ThroughDispatcher(benchmark::State& state)
{
    CDeviceJobEventInfo info;
    info.strQueueEntryID = AddJob();
    info.strStatusMsg = L"Printing";
    CCountingGenerator generator;
    CJobEventDispatcher dispatcher(std::string(EVENT_BENCH_WORK_DIR) + "/KeptJobEvents.xml");
    dispatcher.Init(&generator, nullptr, nullptr);
    dispatcher.Startup();
    // Serves both as the event's index, whose parity picks the status, and as the signal total to
    // wait for.
    long expected = 0;
    for (auto _ : state)
    {
        // Even indexes send 3 and odd ones 6, so consecutive events never repeat a status.
        info.nDeviceJobStatus = expected % 2 ? 6 : 3;
        dispatcher.OnJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, &info);
        // Waiting here keeps a single event in flight: the time is one event's whole way through,
        // and info is changed again only after its signal was generated.
        generator.WaitFor(++expected);
    }
    dispatcher.Shutdown();
    state.SetItemsProcessed(state.iterations());
}

void UpdatesAlone(benchmark::State& state)
{
    const std::wstring id = AddJob();
    // Narrows character by character, which keeps the id intact only while it is plain ASCII.
    const std::string key(id.begin(), id.end());
    CDatabaseConnection connection(BenchDatabase::Host(), "quzbe47", "quzbe47");
    long n = 0;
    for (auto _ : state)
    {
        const int status = n++ % 2 ? 6 : 3;
        CSqlStatement statusUpdate("UPDATE JDFTICKET SET STATUS = ");
        statusUpdate.Bind(CSqlValue::Int(status)) << " WHERE QENTRYID = ";
        statusUpdate.Bind(CSqlValue::Text(key));
        CSqlStatement messageUpdate("UPDATE JDFTICKET SET STATUSMSG = ");
        messageUpdate.Bind(CSqlValue::Text("Printing")) << " WHERE QENTRYID = ";
        messageUpdate.Bind(CSqlValue::Text(key));
        // MariaDB assigns from left to right, so PREVSTATE takes the old STATE before it is
        // overwritten. With STATE at 2, status 6 leaves PREVSTATE 2 and STATE 1; in the other
        // order both would be 1.
        CSqlStatement stateUpdate("UPDATE JDFTICKET SET PREVSTATE = STATE, STATE = ");
        stateUpdate.Bind(CSqlValue::Int(status == 6 ? 1 : 2)) << " WHERE QENTRYID = ";
        stateUpdate.Bind(CSqlValue::Text(key));
        if (!connection.ExecuteSqlQuery(statusUpdate, nullptr) || !connection.ExecuteSqlQuery(messageUpdate, nullptr) ||
            !connection.ExecuteSqlQuery(stateUpdate, nullptr))
            state.SkipWithError("an update failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time, since the work happens on the handler thread and in the database server, which
// this thread's CPU time would miss.
BENCHMARK(ThroughDispatcher)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatesAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunInEventBenchFolder([&] {
        return BenchDatabase::RunBenchmarks(argc, argv, "DELETE FROM JDFTICKET;", BenchDatabase::UseForJobStore);
    });
}
