// Job signals per second for 1 and 10 subscriptions of a job, from the
// request to the generator to the posts of the job sender (subscriptions
// looked up, signals made and stored, posted, outcomes recorded), against
// posting the same signal texts with the JMF sender alone, in one run. The
// subscriber is a loopback HTTP server that answers "OK".

#include "BenchDatabase.h"
#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "Logger.h"
#include "Loopback.h"
#include "RawHttp.h"
#include "StatusSignalGeneratorThread.h"
#include "StatusSignalMaker.h"
#include "StatusSignalSender.h"
#include "StatusSignalingController.h"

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
// Answers every request with "OK" and counts them.
class CCountingSubscriber
{
public:
    // Starting the thread here lets Serve run before the constructor returns, so all it touches
    // must already be built.
    CCountingSubscriber() : m_thread([this] { Serve(); }) {}
    ~CCountingSubscriber()
    {
        // Set before the connection is made: Serve may be blocked in Accept, and the connection
        // wakes it to find the flag raised and leave its loop. In the other order it could take
        // this connection for a request and try to read one.
        m_stopping = true;
        m_listener.Connect();
        m_thread.join();
    }

    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_listener.m_nPort) + L"/signals"; }
    long Count() const { return m_count; }

    // Spins without a time limit, so pass only a total that posts already requested will reach.
    void WaitFor(long count) const
    {
        while (m_count < count)
            std::this_thread::yield();
    }

private:
    void Serve()
    {
        const std::string reply = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";
        while (m_listener.Ready() && !m_stopping)
        {
            std::unique_ptr<ISocket> connection = m_listener.Accept();
            if (!connection || m_stopping)
                continue;
            ReadRawRequest(connection.get());
            NetworkErrorPtr(connection->Write(reply.data(), static_cast<unsigned int>(reply.size())));
            // Raised after the reply is written, so a waiter released by WaitFor knows the last
            // exchange got as far as its answer.
            ++m_count;
        }
    }

    SListener m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<long> m_count{0};
    // Declared last because members are built in declaration order: the listener, flag and count
    // exist before Serve uses them.
    std::thread m_thread;
};

const wchar_t* const QUERY = L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\">"
                             L"<StatusQuParams DeviceDetails=\"Brief\" JobDetails=\"Brief\"/></Query>";

// Benchmark functions receive only their state, so main passes the subscriber through this
// pointer. It points to a local of main that outlives the benchmark run.
CCountingSubscriber* g_subscriber = nullptr;

// A ticket whose job has the given number of subscriptions.
TicketTableRecord JobWithSubscriptions(int subscriptions)
{
    // Google Benchmark can call a function several times to settle its iteration count. Rows left
    // from an earlier call would add posts beyond the number this run expects.
    BenchDatabase::RunSql("DELETE FROM JDFTICKET; DELETE FROM STATSSUBS;");
    CDataAccessProvider* database = CDataAccessProvider::GetInstance();
    TicketTableRecord ticket;
    ticket.m_jdf = L"<JDF ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J1\" JobPartID=\"P1\"/>";
    ticket.m_jobId = L"J1";
    ticket.m_jobPartId = L"P1";
    ticket.m_senderId = L"bench";
    database->GetTicketDataProvider()->AddTicket(&ticket);
    // Set after AddTicket, so the ticket was handed over with its default status and 6 is carried
    // by the returned ticket.
    ticket.m_status = 6;
    for (int index = 0; index < subscriptions; ++index)
    {
        StatusSubTableRecord row;
        row.m_subscription = QUERY;
        row.m_url = g_subscriber->Url();
        row.m_queueEntryId = ticket.m_queueEntryId;
        row.m_jobId = L"J1";
        row.m_jobPartId = L"P1";
        row.m_senderId = L"bench";
        database->GetStatusSubDataProvider()->AddRecord(&row);
    }
    return ticket;
}

void ThroughGenerator(benchmark::State& state)
{
    const int subscriptions = static_cast<int>(state.range(0));
    TicketTableRecord ticket = JobWithSubscriptions(subscriptions);
    CDeviceJobEventInfo record;
    record.nTotalAmount = 10;
    CStatusSignalingController controller;
    controller.Startup();
    CStatusSignalGeneratorThread generator(controller.GetJobStatusSignalSenderInterface(),
                                           controller.GetDeviceStatusSignalSenderInterface());
    generator.Init();
    generator.Startup();
    // The subscriber counts across all benchmarks, so the target starts from its present total.
    // With 40 posts counted and 10 subscriptions, the first pass waits for 50 and the next for 60.
    long expected = g_subscriber->Count();
    for (auto _ : state)
    {
        generator.GenerateTicketStatusSignal(&ticket, &record);
        expected += subscriptions;
        // Waiting for every post before the next request keeps one request in progress at a time
        // and puts the work of the other threads inside the measured time.
        g_subscriber->WaitFor(expected);
    }
    // The generator holds sender interfaces obtained from the controller, so it is shut down
    // first.
    generator.Shutdown();
    controller.Shutdown();
    // Counts signals, not requests: 100 iterations with 10 subscriptions give 1,000 items, the
    // same unit as in SenderAlone.
    state.SetItemsProcessed(state.iterations() * subscriptions);
}

void SenderAlone(benchmark::State& state)
{
    const int subscriptions = static_cast<int>(state.range(0));
    TicketTableRecord ticket = JobWithSubscriptions(subscriptions);
    CDeviceJobEventInfo record;
    record.nTotalAmount = 10;
    CStatusSignalMaker maker(Logger::Initialise());
    maker.Init(ticket);
    StatusSubTableRecord row;
    row.m_subscription = QUERY;
    maker.MakeStatusSignal(&row, &record);
    // The text is made once, before timing starts, so the loop below measures posting alone.
    const std::wstring signal = maker.GetSignal();
    for (auto _ : state)
    {
        for (int index = 0; index < subscriptions; ++index)
        {
            CStatusSignalSender sender(L"", L"", g_subscriber->Url());
            if (!sender.Send(signal))
                state.SkipWithError("the post failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * subscriptions);
}

// Real time is needed because the posts happen on other threads, whose work the CPU time of the
// benchmark thread would miss.
BENCHMARK(ThroughGenerator)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SenderAlone)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    std::filesystem::create_directories(SIGNAL_BENCH_WORK_DIR);
    // The conditions run left to right: the configuration is opened only after the work folder has
    // been entered.
    if (!wx.IsOk() || chdir(SIGNAL_BENCH_WORK_DIR) != 0 || !ConfigStore::Initialize(L""))
    {
        std::fprintf(stderr, "could not start wxWidgets, enter the work folder or open its configuration\n");
        return 1;
    }
    ConfigStore::SetAgentSenderID();
    ConfigStore::SetIntAttribute("Log/JMF", 0);
    Logger::Initialise()->SetLevel(0);
    CCountingSubscriber subscriber;
    g_subscriber = &subscriber;
    const int result = BenchDatabase::RunBenchmarks(argc, argv, "DELETE FROM STATSSUBS;", BenchDatabase::UseForJobStore);
    // Runs once the benchmarks have returned and before the configuration is closed.
    CDataAccessProvider::DeleteInstance();
    ConfigStore::UnInitialize();
    return result;
}
