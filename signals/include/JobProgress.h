#pragma once

#include <map>
#include <mutex>
#include <string>

class CDeviceJobEventInfo;

// What the signals of a job report as its percentage: never less than an
// earlier signal of the same queue entry reported, unknown (below 0) until
// the printer told one. A job is forgotten once it ended. Safe from any
// thread; the signals of one entry must be applied one at a time.
class CJobProgress
{
public:
    // Raises the record's nPercentComplete to the highest one reported for
    // the entry so far.
    void Apply(const std::wstring& queueEntryId, CDeviceJobEventInfo& info);

private:
    std::mutex m_mutex;
    std::map<std::wstring, int> m_highest;
};
