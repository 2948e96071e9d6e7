/*
 * Drives the external wrk program and turns its printed report into figures. Measure writes a Lua
 * script holding the request, runs wrk through a shell, collects its output until the pipe ends
 * and then picks the rate, the median latency and the failure counts out of the text. The result
 * is left untouched when Measure returns false.
 */
#include "WrkClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace WrkClient
{
namespace
{
// A duration as wrk prints it ("812.00us", "1.02ms", "1.10s") in
// microseconds.
double Microseconds(const std::string& text)
{
    const double value = std::atof(text.c_str());
    // The order of the tests matters: "ms" also contains the 'm' that alone means minutes.
    // "1.02ms" gives 1020, and "1.10s" falls through to 1100000.
    if (text.find("us") != std::string::npos)
        return value;
    if (text.find("ms") != std::string::npos)
        return value * 1000;
    if (text.find('m') != std::string::npos)
        return value * 60e6;
    return value * 1e6;
}

// The numbers after the first occurrence of label, summed.
size_t SumAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    if (at == std::string::npos)
        return 0;
    std::istringstream line(output.substr(at + label.size(), output.find('\n', at) - at - label.size()));
    size_t sum = 0;
    std::string word;
    // A word that is no number adds 0, and strtoul stops at a comma: "connect 0, read 5, write 0,
    // timeout 2" gives 7.
    while (line >> word)
        sum += static_cast<size_t>(std::strtoul(word.c_str(), nullptr, 10));
    return sum;
}
} // namespace

bool Available()
{
    return std::system("wrk --version > /dev/null 2>&1") != 127;
}

bool Measure(int port, const std::string& path, const std::string& body, int connections, double seconds,
             const std::string& folder, SWrkResult& result)
{
    const std::string script = folder + "/post.lua";
    {
        // The inner block closes the stream, so the script is written out in full before wrk reads
        // it.
        std::ofstream out(script);
        // body sits in a Lua long bracket, so quotes and line breaks need no escaping, but it must
        // not contain "]==]".
        out << "wrk.method = \"POST\"\n"
               "wrk.headers[\"Content-Type\"] = \"application/vnd.cip4-jmf+xml\"\n"
               // The JMF server keeps a connection only when asked to.
               "wrk.headers[\"Connection\"] = \"keep-alive\"\n"
               "wrk.body = [==[" << body << "]==]\n";
    }
    // wrk refuses to run with fewer connections than threads, so 2 connections get 2 threads.
    const int threads = std::min(connections, 4);
    // The duration is rounded to whole seconds and is at least one: 2.5 gives 3s, 0.2 gives 1s.
    const std::string command = "wrk --latency -t" + std::to_string(threads) + " -c" + std::to_string(connections) +
                                " -d" + std::to_string(std::max(1, static_cast<int>(seconds + 0.5))) + "s -s " +
                                script + " http://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    if (pclose(pipe) != 0)
    {
        std::fprintf(stderr, "wrk failed:\n%s\n", output.c_str());
        return false;
    }
    const size_t rate = output.find("Requests/sec:");
    const size_t median = output.find(" 50% ");
    if (rate == std::string::npos)
        return false;
    result.m_dRequestsPerSecond = std::atof(output.c_str() + rate + 13);
    if (median != std::string::npos)
    {
        std::istringstream line(output.substr(median + 5, 16));
        std::string latency;
        line >> latency;
        result.m_dMedianMicroseconds = Microseconds(latency);
    }
    result.m_nFailures = SumAfter(output, "Non-2xx or 3xx responses:") + SumAfter(output, "Socket errors:");
    return true;
}
} // namespace WrkClient
