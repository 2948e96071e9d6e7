// Small submissions (a SubmitQueueEntry MIME package with a JMF, a JDF and a
// 10 kB content part) posted over loopback to the JMF server (real intake,
// real job database, a ticket controller that does nothing) by 1, 8 and 32
// clients at once, each posting its next package as soon as the last one
// was answered: submissions per second and the median time of one. Then
// the same with 100,000 entries and content rows in the job database. Every answer must carry
// ReturnCode="0" and a QueueEntryID; the rows and cache files of each
// round are removed after it, outside the measurement.
//
// Run by hand: build/bin/submit_clients_bench [seconds per round]. Starts
// its own private MariaDB under build/services/ and stops it at the end.
#include "LoopbackPost.h"
#include "SubmissionPackage.h"
#include "SubmitBenchHost.h"
#include "WorkFolder.h"

#include "BenchDatabase.h"

#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const char DEVICE[] = "SubmitBenchPrinter";
const size_t CONTENT_BYTES = 10 * 1024;
const int FILLED_ENTRIES = 100000;

struct SRound
{
    double perSecond = 0;
    double medianMilliseconds = 0;
    size_t failures = 0;
    std::string firstFailure;
};

bool Accepted(const std::string& answer)
{
    return answer.compare(0, 12, "HTTP/1.1 200") == 0 && answer.find("ReturnCode=\"0\"") != std::string::npos &&
           answer.find("QueueEntryID=\"") != std::string::npos;
}

// clients threads post for the given time; job numbers never repeat across
// rounds.
SRound Measure(const CSubmitBenchHost& host, int clients, double seconds)
{
    static unsigned long nextJobBlock = 0;
    static const std::string content = MakeContent(CONTENT_BYTES);
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::atomic<size_t> failures{0};
    std::string firstFailure;
    std::atomic_flag failureNoted = ATOMIC_FLAG_INIT;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
    {
        const unsigned long firstJob = ++nextJobBlock * 10000000ul;
        threads.emplace_back([&, c, firstJob] {
            CSubmissionPackage package(content, CSubmissionPackage::BINARY);
            package.SetJob(firstJob);
            const std::string head = package.RequestHead(std::string("/jc/") + DEVICE);
            std::string answer;
            while (Clock::now() < end)
            {
                package.NextJob();
                const Clock::time_point start = Clock::now();
                const bool posted = PostOverLoopback(host.Port(), head, package.Body(), answer);
                const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!posted || !Accepted(answer))
                {
                    if (!failureNoted.test_and_set())
                        firstFailure = answer.substr(0, 600);
                    ++failures;
                    continue;
                }
                times[static_cast<size_t>(c)].push_back(milliseconds);
            }
        });
    }
    const Clock::time_point started = Clock::now();
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (const auto& one : times)
        all.insert(all.end(), one.begin(), one.end());
    SRound round;
    round.failures = failures;
    round.firstFailure = firstFailure;
    if (!all.empty())
    {
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
        round.medianMilliseconds = all[all.size() / 2];
        round.perSecond = static_cast<double>(all.size()) / elapsed;
    }
    return round;
}

// Removes what a round's submissions left: their rows, and the cache files
// in the work folder.
bool Clean(const CWorkFolder& work)
{
    return BenchDatabase::RunSql("DELETE FROM CONTENT WHERE QENTRYID IN (SELECT QENTRYID FROM JDFTICKET WHERE "
                                 "SENDERID = 'SubmitBench'); DELETE FROM JDFTICKET WHERE SENDERID = 'SubmitBench'") &&
           work.EmptySub("cache") && work.EmptySub("download") && work.EmptySub("temp");
}

// filled entries in the job table, each with a content row, as earlier
// submissions leave them.
bool Fill(int entries)
{
    const std::string rows = std::to_string(entries);
    return BenchDatabase::RunSql(
        "DELETE FROM JDFTICKET; DELETE FROM CONTENT; INSERT INTO JDFTICKET (QENTRYID, JDF, HOLDDEVID, SENDERID, "
        "SUBTIME, LASTUPDATETIME, STATUSMSG, STATUS, STATE, JOBID, JOBPARTID) SELECT seq, REPEAT('x', 600), '" +
        std::string(DEVICE) + "', 'Filler', NOW(), NOW(), 'Waiting', 1, 2, CONCAT('FILL-', seq), '1' FROM seq_1_to_" +
        rows + "; INSERT INTO CONTENT (CONTENTID, QENTRYID, RUN_ID, CACFILEPATH, CACHESTAT) SELECT seq, seq, 'R1', "
        "CONCAT('/cache/filler_', seq, '.pdf'), 1 FROM seq_1_to_" + rows + "; UPDATE MAXID SET JDFTICKET = " + rows +
        ", CONTENT = " + rows);
}

void Print(const char* table, int clients, const SRound& round)
{
    std::printf("%-14s %8d %14.1f %14.2f ms %9zu\n", table, clients, round.perSecond, round.medianMilliseconds,
                round.failures);
    if (!round.firstFailure.empty())
        std::printf("  first failure: %s\n", round.firstFailure.c_str());
}

int Run(double seconds)
{
    const CWorkFolder work(SUBMIT_BENCH_WORK_DIR);
    wxInitializer wx;
    CSubmitBenchHost host(work);
    if (!wx.IsOk() || !Clean(work) || !host.Start(BenchDatabase::Host()))
    {
        std::fprintf(stderr, "the JMF server did not start (configuration in %s)\n", work.Root().c_str());
        return 1;
    }
    // A first submission outside the measurement sets everything up.
    Measure(host, 1, 0.2);
    Clean(work);
    std::printf("%-14s %8s %14s %17s %9s\n", "job table", "clients", "submissions/s", "median", "failures");
    std::vector<SRound> empty;
    for (int clients : {1, 8, 32})
    {
        empty.push_back(Measure(host, clients, seconds));
        Print("empty", clients, empty.back());
        Clean(work);
    }
    if (!Fill(FILLED_ENTRIES))
    {
        std::fprintf(stderr, "could not fill the job table\n");
        return 1;
    }
    Measure(host, 1, 0.2);
    Clean(work);
    const SRound filled = Measure(host, 1, seconds);
    Print("100,000 rows", 1, filled);
    Clean(work);
    std::printf("throughput 8 clients / 1 client: %.2f; 32 clients / 1 client: %.2f\n",
                empty[1].perSecond / empty[0].perSecond, empty[2].perSecond / empty[0].perSecond);
    std::printf("median with 100,000 entries / empty table (1 client): %.2f\n",
                filled.medianMilliseconds / empty[0].medianMilliseconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const std::string setup = std::string("DELETE FROM CONTENT; DELETE FROM JDFTICKET; DELETE FROM DEVICE WHERE DEVICEID = '") +
                              DEVICE + "'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('" + DEVICE +
                              "', 1, 0); UPDATE MAXID SET JDFTICKET = 0, CONTENT = 0";
    return BenchDatabase::RunOnDatabase(setup, [&] { return Run(seconds); });
}
