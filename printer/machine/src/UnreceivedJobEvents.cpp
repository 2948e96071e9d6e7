/*
 * Holds job events while nobody is registered to take them, then passes them on oldest first. The
 * queue owns the events, and one mutex guards both ways in.
 */
#include "UnreceivedJobEvents.h"

#include "EventData.h"
#include "IJobEventReceiver.h"
#include "Logger.h"

#include <deque>
#include <memory>
#include <mutex>

namespace
{
std::mutex g_mutex;
std::deque<std::unique_ptr<EventData>> g_kept;
} // namespace

void UnreceivedJobEvents::Keep(EventData* data)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_kept.emplace_back(data);
    if (g_kept.size() <= KEPT_LIMIT)
        return;
    // The reference dies with pop_front, so the log line has to come first.
    const EventData& oldest = *g_kept.front();
    Logger::Initialise()->Log(0, L"No job event receiver took printer events for a while: the oldest kept one "
                                 L"(printer job %d, queue entry %s) is dropped",
                              static_cast<int>(oldest.queueUID), oldest.queueEntryID);
    g_kept.pop_front();
}

void UnreceivedJobEvents::HandTo(IJobEventReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_kept.empty())
        Logger::Initialise()->Log(5, L"%d printer events kept while no job event receiver was registered go on",
                                  static_cast<int>(g_kept.size()));
    // Each release gives up ownership to the receiver; clear then removes only the emptied
    // pointers. The lock is held throughout, so a new event cannot slip in between.
    for (std::unique_ptr<EventData>& data : g_kept)
        receiver.OnJobEvent(data.release());
    g_kept.clear();
}
