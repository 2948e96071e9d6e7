#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class CDeviceJobEventInfo;
struct TicketTableRecord;

// What the signals of a job report as its percentage: never less than an
// earlier signal of the same queue entry reported, unknown (below 0) until
// the printer told one. An entry is forgotten once it ended: its printing
// ended, or its row is Completed or Aborted (a job deleted on the printer
// or stopped by an error reports no end of printing). Safe from any
// thread; the signals of one entry must be applied one at a time.
class CJobProgress
{
public:
    // Raises the record's nPercentComplete to the highest one reported for
    // the ticket's entry so far.
    void Apply(const TicketTableRecord& ticket, CDeviceJobEventInfo& info);
    // How many entries have a percentage kept.
    size_t KeptEntries();

private:
    std::mutex m_mutex;
    std::map<std::wstring, int> m_highest;
};
