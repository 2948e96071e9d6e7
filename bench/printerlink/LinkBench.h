#pragma once

// What the printer link benchmarks share: their own omniNames and job-server
// double, a counter of arrived events, a bare subscriber and the median of
// rounds.

#include "QvJobServerControl.hh"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace LinkBench
{
// Counts what arrives and tells the waiting round when all have.
class CCounter
{
public:
    void Arrived();
    void Expect(long expected);
    // False when not all arrived within two minutes.
    bool Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    long m_count = 0;
    long m_expected = 0;
};

double Median(std::vector<double> values);

// A subscriber of this process that only counts what arrives.
QvORB::Subscriber_ptr CountingSubscriber(CCounter& counter);
// Leaves the double's events to listener alone: every other subscriber is
// unsubscribed.
void SubscribeAlone(QvJobServerDouble::Control_ptr control, QvORB::Subscriber_ptr listener);

// A private omniNames and the double, in a folder of its own made with
// mkdtemp under the system's temporary folder; the process configuration is
// opened there with the double's naming service. The destructor stops both,
// closes the configuration and removes the folder.
class CServices
{
public:
    // prefix names the folder: prefix + ".XXXXXX".
    explicit CServices(const std::string& prefix);
    ~CServices();
    CServices(const CServices&) = delete;
    CServices& operator=(const CServices&) = delete;

    // True when both run and the configuration is open.
    bool Start();
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::string m_prefix;
    std::filesystem::path m_folder;
};
} // namespace LinkBench
