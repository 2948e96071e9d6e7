/*
 * Keeps, for each queue entry id, when its return began to fail, when the next try is due and
 * whether one is under way. TakeDue marks an entry and hands its id out once; Failed clears the
 * mark with a new due time or drops the entry. Callers pass the time in.
 */
#include "ReturnRetries.h"

#include "ConfigStore.h"

#include <algorithm>

namespace
{
// Growing pauses stop growing here: a peer that is back is reached within
// the hour.
const std::time_t LONGEST_PAUSE_SECONDS = 60 * 60;
} // namespace

CReturnRetries::CReturnRetries()
    : m_firstPause(ConfigStore::GetReturnRetryFirstSeconds()),
      m_giveUpAge(ConfigStore::GetReturnRetryGiveUpSeconds())
{
}

void CReturnRetries::Add(const std::wstring& queueEntryID, std::time_t failedSince, std::time_t now)
{
    // A second Add for an id replaces its entry and clears the mark of a running try.
    m_retries[queueEntryID] = SRetry{failedSince, now + Pause(failedSince, now), false};
}

std::vector<std::wstring> CReturnRetries::TakeDue(std::time_t now)
{
    std::vector<std::wstring> due;
    for (auto& retry : m_retries)
    {
        if (retry.second.bTrying || retry.second.due > now)
            continue;
        retry.second.bTrying = true;
        due.push_back(retry.first);
    }
    return due;
}

bool CReturnRetries::Failed(const std::wstring& queueEntryID, std::time_t now)
{
    const auto found = m_retries.find(queueEntryID);
    // An unknown id is not reported as given up, and nothing is scheduled.
    if (found == m_retries.end())
        return true;
    SRetry& retry = found->second;
    if (TooOld(retry.failedSince, now))
    {
        m_retries.erase(found);
        return false;
    }
    retry.due = now + Pause(retry.failedSince, now);
    retry.bTrying = false;
    return true;
}

void CReturnRetries::Forget(const std::wstring& queueEntryID)
{
    m_retries.erase(queueEntryID);
}

bool CReturnRetries::TooOld(std::time_t failedSince, std::time_t now) const
{
    return now - failedSince >= m_giveUpAge;
}

// With a first pause of 30, an age of 10 gives 30, 600 gives 600 and 7200 gives 3600. The inner
// max keeps the bounds in order, which std::clamp requires, when the first pause exceeds an hour.
std::time_t CReturnRetries::Pause(std::time_t failedSince, std::time_t now) const
{
    // As long as the return has failed so far: the pauses double.
    return std::clamp(now - failedSince, m_firstPause, std::max(m_firstPause, LONGEST_PAUSE_SECONDS));
}
