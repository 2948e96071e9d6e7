// What accepting a job costs: SubmitQueueEntry MIME packages with one
// content part of 1, 10, 50 and 200 MB posted over loopback to the JMF
// server (real intake, real job database, a ticket controller that does
// nothing), against writing the same content bytes to a file in the same
// file system plus one INSERT of a JDFTICKET row, in one run. The content
// part goes as binary, and at 1 and 50 MB also as base64 (76-character
// lines). Every answer must carry ReturnCode="0" and a QueueEntryID, and
// the entry's cache file the content's size (its bytes, once per run);
// checks and clean-up are outside the timed part. Ends with a table of
// submissions per second, milliseconds per MB of each side and their
// ratio: a cost per MB that holds from 10 to 200 MB is linear in the size.
// Beside them, the floor: the same binary packages sent over a new loopback
// connection to a server that only reads and drops them. Then the binary
// submissions' cost per MB and fixed cost per submission, from a line
// through 50 and 200 MB.
#include "LoopbackPost.h"
#include "LoopbackSink.h"
#include "SubmissionPackage.h"
#include "SubmitBenchHost.h"
#include "WorkFolder.h"

#include "BenchDatabase.h"
#include "DatabaseConnection.h"
#include "DatabaseSettings.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const char DEVICE[] = "SubmitBenchPrinter";
const size_t MEGABYTE = 1024 * 1024;
const size_t SIZES_MB[] = {1, 10, 50, 200};

// The encodings a size is sent in.
std::vector<CSubmissionPackage::EEncoding> Encodings(size_t megabytes)
{
    if (megabytes == 1 || megabytes == 50)
        return {CSubmissionPackage::BINARY, CSubmissionPackage::BASE64};
    return {CSubmissionPackage::BINARY};
}

struct SBenchContext
{
    const CWorkFolder* work = nullptr;
    CSubmitBenchHost* host = nullptr;
    CDatabaseConnection* database = nullptr;
    CLoopbackSink* sink = nullptr;
};
SBenchContext g_context;

const std::string& Content(size_t megabytes)
{
    static std::map<size_t, std::string> contents;
    std::string& content = contents[megabytes];
    if (content.empty())
        content = MakeContent(megabytes * MEGABYTE);
    return content;
}

CSubmissionPackage& Package(size_t megabytes, CSubmissionPackage::EEncoding encoding)
{
    static std::map<std::pair<size_t, int>, std::unique_ptr<CSubmissionPackage>> packages;
    std::unique_ptr<CSubmissionPackage>& package = packages[{megabytes, encoding}];
    if (!package)
        package = std::make_unique<CSubmissionPackage>(Content(megabytes), encoding);
    return *package;
}

bool Run(CSqlStatement statement, CSqlRows* rows = nullptr)
{
    return g_context.database->ExecuteSqlQuery(statement, rows);
}

bool DeleteEntry(const std::string& queueEntryID)
{
    CSqlStatement content("DELETE FROM CONTENT WHERE QENTRYID = ");
    content.Bind(CSqlValue::Text(queueEntryID));
    CSqlStatement ticket("DELETE FROM JDFTICKET WHERE QENTRYID = ");
    ticket.Bind(CSqlValue::Text(queueEntryID));
    return Run(content) && Run(ticket);
}

// The value of attribute name="..." in text, empty when missing.
std::string Attribute(const std::string& text, const std::string& name)
{
    const std::string marker = name + "=\"";
    const size_t start = text.find(marker);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + marker.size();
    const size_t end = text.find('"', from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

bool SameBytes(const fs::path& file, const std::string& expected)
{
    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return stored == expected;
}

// Checks what one accepted submission left (its answer, its CONTENT row
// and cache file; the file's bytes when compareBytes), then removes it.
// The reason for a failure, empty when all is well.
std::string CheckAndRemoveSubmission(const std::string& answer, const std::string& content, bool compareBytes)
{
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0)
        return "answer: " + answer.substr(0, answer.find("\r\n"));
    const std::string queueEntryID = Attribute(answer, "QueueEntryID");
    if (Attribute(answer, "ReturnCode") != "0" || queueEntryID.empty())
        return "not accepted: " + answer.substr(answer.find("\r\n\r\n") + 4, 600);
    CSqlStatement select("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID = ");
    select.Bind(CSqlValue::Text(queueEntryID));
    CSqlRows rows;
    if (!Run(select, &rows) || rows.rows.size() != 1 || rows.rows[0].empty() || !rows.rows[0][0])
        return "no single CONTENT row for " + queueEntryID;
    const fs::path file = *rows.rows[0][0];
    std::error_code error;
    std::string failure;
    if (!g_context.work->Contains(file))
        failure = "cache file outside the work folder: " + file.string();
    else if (fs::file_size(file, error) != content.size() || error)
        failure = "cache file missing or of the wrong size: " + file.string();
    else if (compareBytes && !SameBytes(file, content))
        failure = "cache file differs from the content sent: " + file.string();
    if (failure.empty() && !g_context.work->RemoveFile(file))
        failure = "cache file not removed: " + file.string();
    if (!DeleteEntry(queueEntryID) && failure.empty())
        failure = "rows of " + queueEntryID + " not deleted";
    return failure;
}

void Submission(benchmark::State& state, size_t megabytes, CSubmissionPackage::EEncoding encoding)
{
    const std::string& content = Content(megabytes);
    CSubmissionPackage& package = Package(megabytes, encoding);
    const std::string head = package.RequestHead(std::string("/jc/") + DEVICE);
    std::string answer;
    bool firstOfRun = true;
    for (auto _ : state)
    {
        package.NextJob();
        const bool posted = PostOverLoopback(g_context.host->Port(), head, package.Body(), answer);
        state.PauseTiming();
        const std::string failure =
            posted ? CheckAndRemoveSubmission(answer, content, firstOfRun) : "connection failed";
        firstOfRun = false;
        if (!failure.empty())
        {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}

// The package's bytes over a new connection to a server that drops them.
void LoopbackReceive(benchmark::State& state, size_t megabytes)
{
    CSubmissionPackage& package = Package(megabytes, CSubmissionPackage::BINARY);
    const std::string head = package.RequestHead(std::string("/jc/") + DEVICE);
    g_context.sink->Expect(head.size() + package.Body().size());
    std::string answer;
    for (auto _ : state)
    {
        if (!PostOverLoopback(g_context.sink->Port(), head, package.Body(), answer) ||
            answer.compare(0, 12, "HTTP/1.1 200") != 0)
        {
            state.SkipWithError("the loopback sink did not answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes * MEGABYTE));
}

// Open, write, close: the cache file's own steps (it is not synced either).
bool WriteFile(const fs::path& file, const std::string& bytes)
{
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    return ::close(descriptor) == 0 && written == bytes.size();
}

bool InsertTicket(const std::string& queueEntryID, const std::string& jdf)
{
    CSqlStatement insert("INSERT INTO JDFTICKET (QENTRYID, JDF, HOLDDEVID, SENDERID, SUBTIME, LASTUPDATETIME,"
                         " STATUSMSG, STATUS, STATE, JOBID, JOBPARTID) VALUES (");
    insert.Bind(CSqlValue::Text(queueEntryID)) << ", ";
    insert.Bind(CSqlValue::Text(jdf)) << ", ";
    insert.Bind(CSqlValue::Text(DEVICE)) << ", ";
    insert.Bind(CSqlValue::Text("SubmitBench")) << ", ";
    insert.Bind(CSqlValue::DateTime("2026-12-14 12:00:00")) << ", ";
    insert.Bind(CSqlValue::DateTime("2026-12-14 12:00:00")) << ", ";
    insert.Bind(CSqlValue::Text("Waiting")) << ", ";
    insert.Bind(CSqlValue::Int(1)) << ", ";
    insert.Bind(CSqlValue::Int(2)) << ", ";
    insert.Bind(CSqlValue::Text(queueEntryID)) << ", ";
    insert.Bind(CSqlValue::Text("1")) << ")";
    return Run(insert);
}

void Baseline(benchmark::State& state, size_t megabytes)
{
    const std::string& content = Content(megabytes);
    const std::string jdf = SubmissionJdf();
    const fs::path folder = g_context.work->Sub("baseline");
    int number = 0;
    for (auto _ : state)
    {
        const std::string name = "baseline-" + std::to_string(++number);
        const fs::path file = folder / (name + ".pdf");
        const bool done = WriteFile(file, content) && InsertTicket(name, jdf);
        state.PauseTiming();
        const bool removed = g_context.work->RemoveFile(file) && DeleteEntry(name);
        if (!done || !removed)
        {
            state.SkipWithError(done ? "baseline file or row not removed" : "baseline write or INSERT failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}

std::string SubmissionName(size_t megabytes, CSubmissionPackage::EEncoding encoding)
{
    return "Submission/" + std::to_string(megabytes) + "MB/" + (encoding == CSubmissionPackage::BINARY ? "binary" : "base64");
}

std::string BaselineName(size_t megabytes)
{
    return "FileWriteAndInsert/" + std::to_string(megabytes) + "MB";
}

std::string LoopbackName(size_t megabytes)
{
    return "LoopbackReceive/" + std::to_string(megabytes) + "MB";
}

void RegisterBenchmarks()
{
    for (size_t megabytes : SIZES_MB)
    {
        // Enough submissions of the large package for a steady mean.
        const double minSeconds = megabytes >= 50 ? 3.0 : 1.0;
        for (auto encoding : Encodings(megabytes))
            benchmark::RegisterBenchmark(SubmissionName(megabytes, encoding).c_str(), Submission, megabytes, encoding)
                ->UseRealTime()
                ->MinTime(minSeconds)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(BaselineName(megabytes).c_str(), Baseline, megabytes)
            ->UseRealTime()
            ->MinTime(minSeconds)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(LoopbackName(megabytes).c_str(), LoopbackReceive, megabytes)
            ->UseRealTime()
            ->MinTime(minSeconds)
            ->Unit(benchmark::kMillisecond);
    }
}

// The console report, and the mean wall time of one iteration per
// benchmark for the closing table.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal.
    CRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            STotal& total = m_totals[run.run_name.function_name];
            total.seconds += run.real_accumulated_time;
            total.iterations += run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\n%-26s %14s %10s %12s %12s %8s %15s\n", "submission", "submissions/s", "MB/s", "ms/MB",
                    "baseline ms/MB", "ratio", "loopback ms/MB");
        for (size_t megabytes : SIZES_MB)
        {
            for (auto encoding : Encodings(megabytes))
            {
                const double submission = Seconds(SubmissionName(megabytes, encoding));
                const double baseline = Seconds(BaselineName(megabytes));
                if (submission <= 0 || baseline <= 0)
                    continue;
                const double size = static_cast<double>(megabytes);
                std::printf("%-26s %14.2f %10.1f %12.3f %12.3f %8.2f %15.3f\n",
                            SubmissionName(megabytes, encoding).c_str(), 1 / submission, size / submission,
                            submission * 1000 / size, baseline * 1000 / size, submission / baseline,
                            Seconds(LoopbackName(megabytes)) * 1000 / size);
            }
        }
        std::printf("ratio: time of one submission / time of one file write plus one INSERT\n"
                    "loopback: the binary package's bytes to a server that only reads them, on a new connection\n");
        PrintLine();
    }

    // A line through the binary submissions of 50 and 200 MB (cost per MB
    // and fixed cost per submission), and how far the smaller sizes lie
    // above it: what a submission costs beyond its bytes.
    void PrintLine() const
    {
        const double at50 = Seconds(SubmissionName(50, CSubmissionPackage::BINARY)) * 1000;
        const double at200 = Seconds(SubmissionName(200, CSubmissionPackage::BINARY)) * 1000;
        if (at50 <= 0 || at200 <= 0)
            return;
        const double perMegabyte = (at200 - at50) / 150;
        const double fixed = at50 - 50 * perMegabyte;
        std::printf("\nbinary submissions on a line through 50 and 200 MB: %.3f ms/MB + %.2f ms per submission\n",
                    perMegabyte, fixed);
        for (size_t megabytes : SIZES_MB)
        {
            const double measured = Seconds(SubmissionName(megabytes, CSubmissionPackage::BINARY)) * 1000;
            if (measured > 0)
                std::printf("%-26s %8.2f ms, %.3f ms/MB; %.2f ms above the bytes' cost\n",
                            SubmissionName(megabytes, CSubmissionPackage::BINARY).c_str(), measured,
                            measured / static_cast<double>(megabytes),
                            measured - perMegabyte * static_cast<double>(megabytes));
        }
    }

private:
    struct STotal
    {
        double seconds = 0;
        int64_t iterations = 0;
    };

    double Seconds(const std::string& name) const
    {
        const auto found = m_totals.find(name);
        return found == m_totals.end() ? 0 : found->second.seconds / static_cast<double>(found->second.iterations);
    }

    std::map<std::string, STotal> m_totals;
};

// Every accepted submission's file was checked and removed with its row:
// whatever is still in the server's folders was left behind.
bool ReportLeftovers(const CWorkFolder& work)
{
    bool found = false;
    for (const char* name : {"cache", "download", "temp"})
    {
        const auto files = std::distance(fs::directory_iterator(work.Sub(name)), fs::directory_iterator());
        if (files == 0)
            continue;
        std::fprintf(stderr, "%ld file(s) left in %s\n", static_cast<long>(files), work.Sub(name).c_str());
        found = true;
        work.EmptySub(name);
    }
    return found;
}

int RunWithHost(int argc, char** argv)
{
    const CWorkFolder work(SUBMIT_BENCH_WORK_DIR);
    if (!work.EmptySub("cache") || !work.EmptySub("baseline"))
    {
        std::fprintf(stderr, "could not empty the work folder %s\n", work.Root().c_str());
        return 1;
    }
    wxInitializer wx;
    CSubmitBenchHost host(work);
    if (!wx.IsOk() || !host.Start(BenchDatabase::Host()))
    {
        std::fprintf(stderr, "the JMF server did not start (configuration in %s)\n", work.Root().c_str());
        return 1;
    }
    CLoopbackSink sink;
    if (sink.Port() == 0)
    {
        std::fprintf(stderr, "the loopback sink could not listen\n");
        return 1;
    }
    const SDatabaseSettings settings = ReadDatabaseSettings();
    CDatabaseConnection database(settings.host, settings.user, settings.password);
    g_context = {&work, &host, &database, &sink};

    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    g_context = SBenchContext();
    return ReportLeftovers(work) ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string setup = std::string("DELETE FROM CONTENT; DELETE FROM JDFTICKET; DELETE FROM DEVICE WHERE DEVICEID = '") +
                              DEVICE + "'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('" + DEVICE +
                              "', 1, 0)";
    return BenchDatabase::RunOnDatabase(setup, [&] { return RunWithHost(argc, argv); });
}
