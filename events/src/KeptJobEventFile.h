#pragma once

// The file in which a print server's kept job events outlast the process:
// a journal of one record per line, each event kept as an Event element
// numbered in the order they are to be applied, with its type, whether its
// row is written already, its status and every other field of its record
// that is not at its default (empty, 0, false); an applied event and a row
// written later are marked by records of their own. The root stays open
// while records are appended to it.
//
//   <KeptJobEvents>
//     <Event Seq="7" Type="3" RowWritten="0" QueueEntryID="Q7" Status="11" ...>
//       <Media MediaName="Vinyl" ... InkCount="1"><Ink Name="Cyan" .../></Media>
//       <Verification ResultMask="1" ...><List Name="M1"><Value>1.5</Value></List></Verification>
//       <Ganged Name="" RemainingFraction="0"><Part QueueEntryID="Q8" Fraction="0.5"/></Ganged>
//     </Event>
//     <RowWritten Seq="7"/>
//     <Applied Seq="7"/>

#include "DeviceJobEventInfo.h"

#include <cstdint>
#include <map>
#include <string>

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
// The events waiting, by their number in the file (the order they are to be
// applied in).
using KeptEvents = std::map<uint64_t, SKeptJobEvent>;

// Writes the events over the file the safe way (a temporary file renamed
// over it, 0600), each under its number; false, the file as it was, when
// that failed.
bool Save(const std::string& path, const KeptEvents& events);

// Append one record to the file (made 0600 when missing), so that keeping
// and applying cost the record alone: an event kept under its number
// (flushed to the disk), the mark that the event of that number was applied
// (flushed by the next flushed record or Flush, so that many marks share a
// flush), or the mark that its row is written (flushed). False when the
// record may not be whole or on the disk: the file must then be saved
// whole.
bool AppendEvent(const std::string& path, uint64_t seq, const SKeptJobEvent& event);
bool AppendApplied(const std::string& path, uint64_t seq);
bool AppendRowWritten(const std::string& path, uint64_t seq);
// Flushes what was appended to the disk; false when that failed.
bool Flush(const std::string& path);

// The events of the file that were not applied; none without a file. Reads
// the form Save and the appends write, and that of earlier versions (a
// closed document of unnumbered events). False when the file exists but
// does not read whole as a file of kept events: events then holds those
// before the damage and error (when given) says why.
bool Load(const std::string& path, KeptEvents& events, std::string* error = nullptr);
} // namespace KeptJobEventFile
