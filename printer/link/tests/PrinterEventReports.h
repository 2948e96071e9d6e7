#pragma once

// The consumption reports that reached the receivers of a printer event
// test.

#include "MachineTestSupport.h"

#include <map>
#include <string>

namespace PrinterEvents
{
// The finished-printing reports (job state 4) the receivers got, by queue
// entry id.
inline std::map<std::wstring, const EventData*> CompletedReports(const MachineTest::CRecordingReceivers& receivers)
{
    std::map<std::wstring, const EventData*> reports;
    for (size_t i = 0; i < receivers.JobEvents(); ++i)
        if (receivers.JobEvent(i)->jobState == 4)
            reports[receivers.JobEvent(i)->queueEntryID] = receivers.JobEvent(i);
    return reports;
}
} // namespace PrinterEvents
