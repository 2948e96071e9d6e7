// One QueueStatus at the connector's path ("/jc/", every entry) answered by
// the JMF server (the real interpreter and intake over loopback HTTP) with
// 1,000, 10,000 and 100,000 entries stored (7 in 10 finished, 2 printing,
// 1 held): time per answer and per entry, and the process's memory while
// it answers (peak heap in use above the heap before, sampled every 2 ms,
// and the peak resident set's growth, for one answer and for four answered
// at once) and after it (heap in use above the heap before the first
// answer of the run). The client reads and drops the
// bytes as they come. Medians of the runs; the load average is printed
// beside. Every thread allocates from one heap (one malloc arena), so that
// the heap figure counts the connection threads' allocations too. Starts
// its own private MariaDB under build/services/.
// Run by hand: build/bin/queuestatus_scale [runs per size] [entries...]
#include "JMFIntake.h"
#include "JMFServer.h"

#include "BenchDatabase.h"
#include "ConfigStore.h"
#include "LoopbackClient.h"
#include "StringUtils.h"

#include <wx/init.h>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double MB = 1024.0 * 1024.0;

const std::string QUERY = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"Bench\" Version=\"1.3\">\n"
                          "<Query ID=\"q1\" Type=\"QueueStatus\"/>\n</JMF>\n";

double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double HeapInUse()
{
    return static_cast<double>(mallinfo2().uordblks);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Posts the query and reads the whole answer, dropping its bytes; the body's
// length, or 0 when the answer was not the whole queue.
size_t AskQueueStatus(int port, int entries)
{
    const int s = LoopbackClient::Connect(port);
    if (s < 0 || !LoopbackClient::SendAll(s, "POST /jc/ HTTP/1.1\r\nContent-Type: application/vnd.cip4-jmf+xml\r\n"
                                             "Connection: close\r\nContent-Length: " +
                                                 std::to_string(QUERY.size()) + "\r\n\r\n" + QUERY))
        return 0;
    std::string head;
    size_t total = 0;
    std::string tail;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
    {
        if (head.size() < 4096)
            head.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, 4096)));
        total += static_cast<size_t>(n);
        tail = (tail + std::string(buffer, static_cast<size_t>(n)));
        if (tail.size() > 64)
            tail.erase(0, tail.size() - 64);
    }
    close(s);
    const size_t bodyStart = head.find("\r\n\r\n");
    const bool whole = head.find("QueueSize=\"" + std::to_string(entries) + "\"") != std::string::npos &&
                       tail.find("</JMF>") != std::string::npos;
    return whole && bodyStart != std::string::npos ? total - bodyStart - 4 : 0;
}

// Whether the answer lists the entries just stored, asked again for a few
// seconds: rows another program writes may take a second to show.
bool AnswersEveryEntry(int port, int entries)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (AskQueueStatus(port, entries) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

struct SFigures
{
    size_t bytes = 0;
    double seconds = 0;
    double peakHeap = 0;
    double peakResident = 0;
};

// clients answers at once; the memory sampled meanwhile when asked (the
// samples take the heap's lock: timed answers are not sampled).
SFigures Answer(int port, int entries, int clients, bool sampled)
{
    const double idleResident = ResidentBytes();
    const double idleHeap = HeapInUse();
    std::atomic<bool> done{false};
    double peakResident = idleResident;
    double peakHeap = idleHeap;
    std::thread sampler([&] {
        while (sampled && !done)
        {
            peakResident = std::max(peakResident, ResidentBytes());
            peakHeap = std::max(peakHeap, HeapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    SFigures figures;
    std::vector<size_t> sizes(static_cast<size_t>(clients));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> askers;
    for (int c = 0; c < clients; ++c)
        askers.emplace_back([&, c] { sizes[static_cast<size_t>(c)] = AskQueueStatus(port, entries); });
    for (std::thread& asker : askers)
        asker.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The connection task ends once the client closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    sampler.join();
    figures.bytes = *std::min_element(sizes.begin(), sizes.end());
    figures.peakHeap = peakHeap - idleHeap;
    figures.peakResident = peakResident - idleResident;
    return figures;
}

bool FillEntries(int entries)
{
    // 7 in 10 completed, 2 running, 1 held; a JDF of 2 kB each.
    return BenchDatabase::RunSql(
        "DELETE FROM JDFTICKET; INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, JDF, STATE, STATUS, JOBID, JOBPARTID, "
        "SENDERID) SELECT seq, CONCAT('BenchPrinter', seq % 2), REPEAT('x', 2000), CASE WHEN seq % 10 < 7 THEN 5 WHEN "
        "seq % 10 < 9 THEN 3 ELSE 2 END, 1, CONCAT('job-', seq), 'part-1', 'bench' FROM seq_1_to_" +
        std::to_string(entries) + ";");
}

int Run(int runs, const std::vector<int>& sizes)
{
    wxInitializer wx;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("queuestatus-scale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ConfigStore::Initialize((folder / "configuration.xml").wstring());
    ConfigStore::SetIntAttribute("Listener/SleepTimeBetweenReads", 0);
    ConfigStore::SetStringAttribute("DB/IP", StringUtils::UniFromUTF8(BenchDatabase::Host()));
    ConfigStore::SetStringAttribute("Listener/FileCacheFolder", (folder / "cache").wstring());
    ConfigStore::SetAgentSenderID();

    CJMFIntake intake(nullptr, nullptr, nullptr);
    CJMFServer server;
    const int port = LoopbackClient::FreePort();
    server.Init(&intake, port);
    int result = 0;
    if (!server.StartServer() || !server.WaitUntilListening(5000))
    {
        std::fprintf(stderr, "the JMF server could not listen on %d\n", port);
        result = 1;
    }
    // Before the first answer: what stays after answers is counted from here.
    const double startHeap = HeapInUse();
    std::printf("load average at start: %s; time: medians of %d runs, memory: one answer sampled\n",
                LoadAverage().c_str(), runs);
    std::printf("%9s %10s %9s %9s %15s %15s %14s %22s\n", "entries", "answer MB", "ms", "us/entry",
                "peak heap +MB", "heap after +MB", "peak RSS +MB", "4 at once: peak heap");
    for (int entries : sizes)
    {
        if (result != 0 || !FillEntries(entries) || !AnswersEveryEntry(port, entries))
        {
            std::fprintf(stderr, "no answer of %d entries\n", entries);
            result = 1;
            break;
        }
        // Untimed first: a process's first answers pay for its warm-up.
        for (int run = 0; run < 2; ++run)
            Answer(port, entries, 1, false);
        std::vector<double> seconds;
        size_t bytes = 0;
        for (int run = 0; run < runs; ++run)
        {
            const SFigures timed = Answer(port, entries, 1, false);
            bytes = timed.bytes;
            result = timed.bytes == 0 ? 1 : result;
            seconds.push_back(timed.seconds);
        }
        const SFigures one = Answer(port, entries, 1, true);
        const double heapAfter = HeapInUse() - startHeap;
        const SFigures four = Answer(port, entries, 4, true);
        if (one.bytes == 0 || four.bytes == 0)
            result = 1;
        std::printf("%9d %10.2f %9.1f %9.2f %15.1f %15.1f %14.1f %22.1f\n", entries, bytes / MB,
                    Median(seconds) * 1e3, Median(seconds) * 1e6 / entries, one.peakHeap / MB, heapAfter / MB,
                    one.peakResident / MB, four.peakHeap / MB);
        std::fflush(stdout);
    }
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    server.ShutDownServer();
    ConfigStore::UnInitialize();
    std::filesystem::remove_all(folder);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    mallopt(M_ARENA_MAX, 1);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    const std::string devices = "DELETE FROM DEVICE; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES "
                                "('BenchPrinter0', 1, 0), ('BenchPrinter1', 1, 1);";
    return BenchDatabase::RunOnDatabase(devices, [&] { return Run(runs, sizes); });
}
