#pragma once

// The file in which a print server's kept job events outlast the process:
// one Event element per event, in the order they are to be applied, each
// with its type, whether its row is written already, its status and every
// other field of its record that is not at its default (empty, 0, false).
//
//   <KeptJobEvents>
//     <Event Type="3" RowWritten="0" QueueEntryID="Q7" Status="11" ...>
//       <Media MediaName="Vinyl" ... InkCount="1"><Ink Name="Cyan" .../></Media>
//       <Verification ResultMask="1" ...><List Name="M1"><Value>1.5</Value></List></Verification>
//       <Ganged Name="" RemainingFraction="0"><Part QueueEntryID="Q8" Fraction="0.5"/></Ganged>
//     </Event>
//   </KeptJobEvents>

#include "DeviceJobEventInfo.h"

#include <string>
#include <deque>

// One job event that waits for the job database.
struct SKeptJobEvent
{
    SKeptJobEvent() = default;
    SKeptJobEvent(int eventType, const CDeviceJobEventInfo& info, bool written) : type(eventType), rowWritten(written)
    {
        record.AssignWhole(info);
    }
    SKeptJobEvent(const SKeptJobEvent& other) { *this = other; }
    SKeptJobEvent& operator=(const SKeptJobEvent& other)
    {
        type = other.type;
        rowWritten = other.rowWritten;
        record.AssignWhole(other.record);
        return *this;
    }

    int type = 0;            // the dispatcher's event type
    bool rowWritten = false; // the event's status is in its row already
    CDeviceJobEventInfo record;
};

namespace KeptJobEventFile
{
// Writes the events over the file the safe way (a temporary file renamed
// over it, 0600); false, the file as it was, when that failed.
bool Save(const std::string& path, const std::deque<SKeptJobEvent>& events);

// The events of the file; none without a file. False when the file exists
// but does not read whole as a file of kept events: events then holds those
// before the damage and error (when given) says why.
bool Load(const std::string& path, std::deque<SKeptJobEvent>& events, std::string* error = nullptr);
} // namespace KeptJobEventFile
