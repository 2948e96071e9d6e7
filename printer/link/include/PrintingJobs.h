#pragma once

// The printer jobs the job server reported active: one entry per active
// print status received for a job, one taken at each end of printing.
// Safe from any thread; its lock is held only inside these calls.

#include <cstdint>
#include <mutex>
#include <set>

class CPrintingJobs
{
public:
    void Add(int32_t jobId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.insert(jobId);
    }
    // Removes one entry of the job; false when it had none.
    bool TakeOne(int32_t jobId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto entry = m_jobs.find(jobId);
        if (entry == m_jobs.end())
            return false;
        m_jobs.erase(entry);
        return true;
    }
    size_t Count(int32_t jobId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobs.count(jobId);
    }

private:
    mutable std::mutex m_mutex;
    std::multiset<int32_t> m_jobs;
};
