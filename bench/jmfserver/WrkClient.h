#pragma once

// wrk (Debian package "wrk": apt-get install wrk) as the HTTP benchmarks'
// client: one process drives every connection, so that the client's own
// threads do not take the cores the servers are measured on.

#include <string>

namespace WrkClient
{
struct SWrkResult
{
    double m_dRequestsPerSecond = 0;
    double m_dMedianMicroseconds = 0;
    // Answers that were not 2xx, and socket errors.
    size_t m_nFailures = 0;
};

// Whether wrk can be run.
bool Available();
// POSTs body as JMF to path on 127.0.0.1:port over kept-alive connections
// ("Connection: keep-alive" in each request) for seconds; its script is written into folder. False when wrk did not
// run or printed no rate.
bool Measure(int port, const std::string& path, const std::string& body, int connections, double seconds,
             const std::string& folder, SWrkResult& result);
} // namespace WrkClient
