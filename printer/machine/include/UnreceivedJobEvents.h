#pragma once

// Job events that reached the machine object while no job receiver was
// registered, kept in arrival order for the next receiver that registers,
// with this machine object or the next one. A print server's event watchers
// are unregistered for a moment while its link is rebuilt; a job's last
// events arriving then would otherwise never reach its queue entry. Kept
// for the process, as the machine object is; at most KEPT_LIMIT wait, the
// oldest dropped first with a level-0 line.

#include <cstddef>

class EventData;
class IJobEventReceiver;

namespace UnreceivedJobEvents
{
const size_t KEPT_LIMIT = 2000;

// Takes the record over until a receiver takes it.
void Keep(EventData* data);
// Hands every kept record to the receiver, oldest first.
void HandTo(IJobEventReceiver& receiver);
} // namespace UnreceivedJobEvents
