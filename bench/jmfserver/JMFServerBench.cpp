// Requests per second and median latency of a KnownMessages query over
// kept-alive connections, 1, 8 and 64 clients, posted to "/jc/" and to a
// device's path "/jc/<device>" (checked against the job database, a private
// MariaDB of its own), against the JMF server (the real interpreter and
// intake, no pause between reads) and against a minimal HTTP server that
// answers the same fixed JMF text, in one run. Then a QueueStatus query on
// the device's path, whose device holds 100 queue entries, against
// KnownMessages on the same path.
// Run by hand: build/bin/jmfserver_bench [seconds per measurement]
// [queuestatus: the QueueStatus comparison alone] [wrk: wrk is the client
// instead of a thread per connection; apt-get install wrk].
#include "JMFIntake.h"
#include "JMFServer.h"

#include "BenchDatabase.h"
#include "LoopbackClient.h"
#include "ProcessMemory.h"
#include "WrkClient.h"
#include "ConfigStore.h"
#include "StringUtils.h"

#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace LoopbackClient;
using Clock = std::chrono::steady_clock;

// The type goes in twice: KnownMessages gives Type KnownMessages and xsi:type QueryKnownMessages.
std::string Query(const std::string& type)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "SenderID=\"Bench\" TimeStamp=\"2026-12-14T09:00:00+00:00\" Version=\"1.3\">\n"
           "<Query ID=\"q1\" Type=\"" + type + "\" xsi:type=\"Query" + type + "\"/>\n</JMF>\n";
}

const std::string KNOWN_MESSAGES = Query("KnownMessages");
const std::string QUEUE_STATUS = Query("QueueStatus");
// Sets both the number of rows put into the database and the QueueSize expected in the answer.
const int QUEUE_ENTRIES = 100;

// Reads one HTTP message (header block with a content length, then the
// body) from s into message; false when the connection ended.
bool ReadMessage(int s, std::string& pending, std::string& message)
{
    char buffer[16384];
    size_t headerEnd;
    // pending may already hold a whole message from an earlier read, in which case nothing is
    // received here. The caller keeps one pending string for each connection and passes it in
    // again on every call.
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos)
    {
        const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
        // Zero means that the other side closed, a negative number an error; either way a message
        // begun is given up.
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
    std::string header = pending.substr(0, headerEnd);
    // Header names may come in any case. Only this copy is changed; the message handed out keeps
    // its own.
    std::transform(header.begin(), header.end(), header.begin(), ::tolower);
    const size_t at = header.find("content-length:");
    // 15 is the length of the name with its colon; strtoul skips the blanks after it and stops at
    // the line's end. Without the header the body is taken to be empty.
    const size_t length = at == std::string::npos ? 0 : std::strtoul(header.c_str() + at + 15, nullptr, 10);
    // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 120, the message
    // is complete at 224 bytes.
    while (pending.size() < headerEnd + 4 + length)
    {
        const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
    message = pending.substr(0, headerEnd + 4 + length);
    // Bytes beyond this message belong to the next one and stay in pending.
    pending.erase(0, headerEnd + 4 + length);
    return true;
}

// The reference: one thread per connection, answering every request with
// a fixed JMF text.
class CMinimalServer
{
public:
    // The whole answer, header and body, is put together once; a request costs this server only
    // its reading and one send.
    explicit CMinimalServer(std::string answerBody)
        : m_answer("HTTP/1.1 200 OK\r\ncontent-type:application/vnd.cip4-jmf+xml\r\ncontent-length:" +
                   std::to_string(answerBody.size()) + "\r\n\r\n" + answerBody)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port stays 0, so the system picks a free one at bind, and getsockname below finds
        // out which.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 128);
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the listener and the port are set; the thread uses this object from
        // its first moment.
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~CMinimalServer()
    {
        // On Linux this makes the waiting accept return with an error, which ends the acceptor's
        // loop. The acceptor is joined before the connections are gone through, because it adds to
        // that list. Each connection's thread ends when its client closes, so the clients must
        // have closed their connections by now or the joins wait for them.
        shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        close(m_listener);
        for (std::thread& connection : m_connections)
            connection.join();
    }

    int Port() const { return m_port; }

private:
    void Accept()
    {
        while (true)
        {
            const int s = accept(m_listener, nullptr, nullptr);
            if (s < 0)
                return;
            const int on = 1;
            // Sends small answers at once; otherwise they could wait for the acknowledgement of
            // earlier data, and the latency would show that wait.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            // The socket is captured by value, since s is gone with the next turn of the loop. The
            // threads share m_answer, which nobody changes after the constructor.
            m_connections.emplace_back([this, s] {
                std::string pending;
                std::string request;
                // Runs until the client closes or a send fails; all the work is in the condition.
                while (ReadMessage(s, pending, request) && SendAll(s, m_answer))
                {
                }
                close(s);
            });
        }
    }

    std::string m_answer;
    int m_listener;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

struct SResult
{
    double m_dRequestsPerSecond = 0;
    double m_dMedianMicroseconds = 0;
    size_t m_nFailures = 0;
    // The process's CPU time per request: the server's alone when wrk is
    // the client, which does not depend on how busy the machine is.
    double m_dCpuMicroseconds = 0;
};

// User and system time of all threads of this process, but not of its child processes. 2 s and
// 500,000 us give 2.5.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const char DEVICE[] = "BenchPrinter";

// The client: a thread per connection, or wrk with its script in a folder.
struct SClient
{
    bool m_bWrk = false;
    std::string m_strFolder;
};

SResult MeasureWithThreads(int port, const std::string& path, const std::string& query, int clients, double seconds);

SResult MeasureWithWrk(const SClient& client, int port, const std::string& path, const std::string& query,
                       int clients, double seconds)
{
    WrkClient::SWrkResult measured;
    SResult result;
    // A measurement that failed as a whole shows in the table as one failure with a rate of zero.
    if (!WrkClient::Measure(port, path, query, clients, seconds, client.m_strFolder, measured))
    {
        result.m_nFailures = 1;
        return result;
    }
    result.m_dRequestsPerSecond = measured.m_dRequestsPerSecond;
    result.m_dMedianMicroseconds = measured.m_dMedianMicroseconds;
    result.m_nFailures = measured.m_nFailures;
    return result;
}

// Takes the CPU time before and after one measurement. With client threads their own work is in
// the figure as well, since they run in this process.
SResult Measure(const SClient& client, int port, const std::string& path, const std::string& query, int clients,
                double seconds)
{
    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point started = Clock::now();
    SResult result = client.m_bWrk ? MeasureWithWrk(client, port, path, query, clients, seconds)
                                   : MeasureWithThreads(port, path, query, clients, seconds);
    // The number of requests is worked out from the rate and the time passed: 10,000 a second over
    // 3 s are 30,000, and 1.5 s of CPU time then make 50 us for each.
    const double requests =
        result.m_dRequestsPerSecond * std::chrono::duration<double>(Clock::now() - started).count();
    // Without any request the figure stays 0 instead of dividing by zero.
    if (requests > 0)
        result.m_dCpuMicroseconds = (ProcessCpuSeconds() - cpuBefore) * 1e6 / requests;
    return result;
}

SResult MeasureWithThreads(int port, const std::string& path, const std::string& query, int clients, double seconds)
{
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: bench\r\nConnection: keep-alive\r\n"
                                "Content-Type: application/vnd.cip4-jmf+xml\r\nContent-Length: " +
                                std::to_string(query.size()) + "\r\n\r\n" + query;
    // One list for each client, all made before the threads start, so each thread appends to its
    // own without a lock.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<size_t> failures{0};
    // One deadline for all clients. It is looked at only between requests, so a request begun just
    // before it is still finished and counted.
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
    {
        // c is copied because the loop goes on changing it; the rest is taken by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, c] {
            const int s = Connect(port);
            std::string pending;
            std::string answer;
            while (s >= 0 && Clock::now() < end)
            {
                const Clock::time_point start = Clock::now();
                // 15 is the length of the status line compared. A failed send or read, or any
                // other status, counts one failure and ends this client, while the others go on.
                if (!SendAll(s, request) || !ReadMessage(s, pending, answer) ||
                    answer.compare(0, 15, "HTTP/1.1 200 OK") != 0)
                {
                    ++failures;
                    break;
                }
                // The time from before the send until the whole answer is read.
                latencies[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            if (s >= 0)
                close(s);
        });
    }
    const Clock::time_point started = Clock::now();
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // The lists are joined only now that no thread writes to them any more.
    std::vector<double> all;
    for (const auto& one : latencies)
        all.insert(all.end(), one.begin(), one.end());
    SResult result;
    result.m_nFailures = failures;
    if (!all.empty())
    {
        // Puts the median in its place without sorting everything. With an even number it is the
        // upper of the two in the middle: of four latencies, the third smallest.
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
        result.m_dMedianMicroseconds = all[all.size() / 2];
        result.m_dRequestsPerSecond = static_cast<double>(all.size()) / elapsed;
    }
    return result;
}

// The answer body the JMF server gives to the query, for the reference.
std::string FirstAnswerBody(int port, const std::string& path, const std::string& query)
{
    // Uses a connection of its own, closed again before anything is measured.
    const int s = Connect(port);
    std::string pending;
    std::string answer;
    SendAll(s, "POST " + path + " HTTP/1.1\r\nContent-Type: application/vnd.cip4-jmf+xml\r\nContent-Length: " +
                   std::to_string(query.size()) + "\r\n\r\n" + query);
    ReadMessage(s, pending, answer);
    close(s);
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

void PrintResult(const char* name, int clients, const SResult& result)
{
    // The widths must match those of PrintHeading. The unit takes three characters, so 13 here
    // stands under 16 there, and 11 under 14.
    std::printf("%-16s %8d %14.0f %13.0f us %9zu %11.1f us\n", name, clients, result.m_dRequestsPerSecond,
                result.m_dMedianMicroseconds, result.m_nFailures, result.m_dCpuMicroseconds);
}

void PrintHeading(const std::string& title)
{
    std::printf("\n%s\n%-16s %8s %14s %16s %9s %14s\n", title.c_str(), "server", "clients", "requests/s",
                "median latency", "failures", "CPU/request");
}

void CompareWithMinimalServer(const SClient& client, int port, const std::string& path, double seconds)
{
    // Answers with what the JMF server itself gives on this path, so both servers send a body of
    // the same size. It lives until the end of this function, when the clients have closed their
    // connections.
    CMinimalServer reference(FirstAnswerBody(port, path, KNOWN_MESSAGES));
    PrintHeading(path);
    for (int clients : {1, 8, 64})
    {
        // The two servers are measured directly after each other for each number of clients, so
        // that a change in the machine's load touches both about alike.
        const SResult jmf = Measure(client, port, path, KNOWN_MESSAGES, clients, seconds);
        const SResult minimal = Measure(client, reference.Port(), path, KNOWN_MESSAGES, clients, seconds);
        PrintResult("JMF server", clients, jmf);
        PrintResult("minimal server", clients, minimal);
        // The CPU ratio is turned round, so that, as with throughput, a higher number is better
        // for the JMF server: 20 us for the minimal server against 50 us give 0.40. For latency a
        // lower number is better.
        std::printf("ratio (JMF/minimal) %s with %d client(s): throughput %.2f, median latency %.2f, "
                    "CPU per request (minimal/JMF) %.2f\n",
                    path.c_str(), clients, jmf.m_dRequestsPerSecond / minimal.m_dRequestsPerSecond,
                    jmf.m_dMedianMicroseconds / minimal.m_dMedianMicroseconds,
                    jmf.m_dCpuMicroseconds > 0 ? minimal.m_dCpuMicroseconds / jmf.m_dCpuMicroseconds : 0.0);
    }
}

// QueueStatus of the device's entries against KnownMessages, both on the
// JMF server and the device's path; false when the queue is not answered.
bool CompareQueueStatus(const SClient& client, int port, const std::string& devicePath, double seconds)
{
    // Checked before measuring, because an answer without the entries would be shorter and the
    // comparison would mean nothing.
    if (FirstAnswerBody(port, devicePath, QUEUE_STATUS).find("QueueSize=\"" + std::to_string(QUEUE_ENTRIES) + "\"") ==
        std::string::npos)
    {
        std::fprintf(stderr, "QueueStatus does not answer the %d entries\n", QUEUE_ENTRIES);
        return false;
    }
    PrintHeading(devicePath + ": QueueStatus of " + std::to_string(QUEUE_ENTRIES) + " entries against KnownMessages");
    for (int clients : {1, 8, 64})
    {
        const SResult known = Measure(client, port, devicePath, KNOWN_MESSAGES, clients, seconds);
        const SResult queue = Measure(client, port, devicePath, QUEUE_STATUS, clients, seconds);
        PrintResult("KnownMessages", clients, known);
        PrintResult("QueueStatus", clients, queue);
        // Here KnownMessages is the base: a throughput of 0.50 means that half as many QueueStatus
        // queries were answered in a second.
        std::printf("ratio (QueueStatus/KnownMessages) %s with %d client(s): throughput %.2f, median latency %.2f\n",
                    devicePath.c_str(), clients, queue.m_dRequestsPerSecond / known.m_dRequestsPerSecond,
                    queue.m_dMedianMicroseconds / known.m_dMedianMicroseconds);
    }
    return true;
}

int Run(double seconds, bool queueStatusOnly, bool wrk)
{
    // Keeps wxWidgets initialised until Run returns, and so for as long as the server and the
    // intake exist.
    wxInitializer wx;
    // The process ID keeps the folders of two benches running at once apart.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("jmfserver-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ConfigStore::Initialize((folder / "configuration.xml").wstring());
    ConfigStore::SetIntAttribute("Listener/SleepTimeBetweenReads", 0);
    // Points the configuration at the private database, before the intake and the server are made.
    ConfigStore::SetStringAttribute("DB/IP", StringUtils::UniFromUTF8(BenchDatabase::Host()));
    ConfigStore::SetAgentSenderID();

    CJMFIntake intake(nullptr, nullptr, nullptr);
    CJMFServer server;
    const int port = FreePort();
    server.Init(&intake, port);
    if (!server.StartServer() || !server.WaitUntilListening(5000))
    {
        std::fprintf(stderr, "the JMF server could not listen on %d\n", port);
        return 1;
    }
    const std::string devicePath = std::string("/jc/") + DEVICE;
    const SClient client{wrk, folder.string()};
    if (!queueStatusOnly)
    {
        // The path without a device comes first, then the device's.
        for (const std::string& path : {std::string("/jc/"), devicePath})
            CompareWithMinimalServer(client, port, path, seconds);
    }
    // Runs in either mode, as the last measurement before the server stops.
    const bool queueAnswered = CompareQueueStatus(client, port, devicePath, seconds);
    server.ShutDownServer();
    // Taken down in the reverse order of the start: first the server, then the configuration, then
    // the folder, which holds the configuration file and is also the one handed to wrk.
    ConfigStore::UnInitialize();
    std::filesystem::remove_all(folder);
    // The exit code tells only whether the queue was answered with its entries; slow figures or
    // failed requests don't change it.
    return queueAnswered ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    ProcessMemory::Configure();
    // The seconds are always the first argument, and the words are looked for from the second on,
    // in any order, as in "3 queuestatus wrk". To give a word, the seconds must be given too.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    bool queueStatusOnly = false;
    bool wrk = false;
    for (int i = 2; i < argc; ++i)
    {
        queueStatusOnly = queueStatusOnly || std::string(argv[i]) == "queuestatus";
        wrk = wrk || std::string(argv[i]) == "wrk";
    }
    // Checked before the database is set up, so a missing tool is reported at once.
    if (wrk && !WrkClient::Available())
    {
        std::fprintf(stderr, "wrk is not installed: apt-get install wrk\n");
        return 1;
    }
    // Both tables are emptied first, so the device ends up with exactly the rows inserted here.
    // seq_1_to_100 is a table that MariaDB's sequence engine makes up from its name, with the
    // numbers 1 to 100 in the column seq; the entries become job-1 to job-100, tied to the device
    // by HOLDDEVID.
    const std::string setup =
        std::string("DELETE FROM DEVICE; DELETE FROM JDFTICKET;"
                    " INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('") + DEVICE + "', 1, 0);"
        " INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, STATUS, JOBID, JOBPARTID, SENDERID)"
        " SELECT seq, '" + DEVICE + "', 2, 1, CONCAT('job-', seq), 'part-1', 'bench'"
        " FROM seq_1_to_" + std::to_string(QUEUE_ENTRIES) + ";";
    return BenchDatabase::RunOnDatabase(setup, [&] { return Run(seconds, queueStatusOnly, wrk); });
}
