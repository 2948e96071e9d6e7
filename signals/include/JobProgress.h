#pragma once

#include <map>
#include <string>

class CDeviceJobEventInfo;

// What the signals of a job report as its percentage: never less than an
// earlier signal of the same queue entry reported, unknown (below 0) until
// the printer told one. A job is forgotten once it ended. Used by one
// thread.
class CJobProgress
{
public:
    // Raises the record's nPercentComplete to the highest one reported for
    // the entry so far.
    void Apply(const std::wstring& queueEntryId, CDeviceJobEventInfo& info);

private:
    std::map<std::wstring, int> m_highest;
};
