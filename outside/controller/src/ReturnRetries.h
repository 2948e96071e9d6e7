#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

// The returns that failed, each tried again after a pause that grows with
// the time it has been failing: the first "Controller/ReturnRetryFirstSeconds"
// (default 30) after the failure, then as long as it has failed so far (at
// most an hour), until it has failed for "Controller/ReturnRetryGiveUpSeconds"
// (default a day). The failure time comes from the entry's row, so the ages
// go on across restarts. Wall-clock seconds; used by one thread.
class CReturnRetries
{
public:
    CReturnRetries();

    // A return failing since failedSince; its next try is one pause from now.
    void Add(const std::wstring& queueEntryID, std::time_t failedSince, std::time_t now);
    // The returns whose try is due, taken off the schedule until Failed or
    // Forget tells how the try ended.
    std::vector<std::wstring> TakeDue(std::time_t now);
    // After a try that failed: false when the return has failed for too long
    // and is given up (forgotten), else its next try is scheduled.
    bool Failed(const std::wstring& queueEntryID, std::time_t now);
    void Forget(const std::wstring& queueEntryID);
    // Whether the return has failed for too long.
    bool TooOld(std::time_t failedSince, std::time_t now) const;
    bool Has(const std::wstring& queueEntryID) const { return m_retries.count(queueEntryID) > 0; }

private:
    struct SRetry
    {
        std::time_t failedSince;
        std::time_t due;
        bool bTrying;
    };

    std::time_t Pause(std::time_t failedSince, std::time_t now) const;

    std::time_t m_firstPause;
    std::time_t m_giveUpAge;
    std::map<std::wstring, SRetry> m_retries;
};
