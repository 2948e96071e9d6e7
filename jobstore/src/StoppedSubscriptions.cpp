/*
 * Remembers stopped subscriptions and counts the posts under way for each, in one process-wide
 * state behind one mutex. BeginPost refuses a noted id, so after Note only posts already begun
 * still run, and AwaitPosts waits for those. Each BeginPost that returned true needs one EndPost,
 * or waits for that id last until their deadline.
 */
#include "StoppedSubscriptions.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace
{
const size_t KEPT_STOPS = 100000;

struct SStopped
{
    std::mutex mutex;
    std::unordered_set<int> ids;
    // Oldest first; an id forgotten meanwhile may stand here still.
    std::deque<int> order;
    // Posts under way, by subscription id (none: no entry).
    std::unordered_map<int, int> posting;
    std::condition_variable postEnded;
};

SStopped& Stopped()
{
    static SStopped stopped;
    return stopped;
}
} // namespace

void StoppedSubscriptions::Note(int id)
{
    SStopped& stopped = Stopped();
    std::lock_guard<std::mutex> lock(stopped.mutex);
    if (!stopped.ids.insert(id).second)
        return;
    stopped.order.push_back(id);
    // Bounds the memory: entry 100001 pushes out the oldest.
    while (stopped.order.size() > KEPT_STOPS)
    {
        stopped.ids.erase(stopped.order.front());
        stopped.order.pop_front();
    }
}

void StoppedSubscriptions::Forget(int id)
{
    SStopped& stopped = Stopped();
    std::lock_guard<std::mutex> lock(stopped.mutex);
    stopped.ids.erase(id);
}

bool StoppedSubscriptions::WasStopped(int id)
{
    SStopped& stopped = Stopped();
    std::lock_guard<std::mutex> lock(stopped.mutex);
    return stopped.ids.count(id) != 0;
}

bool StoppedSubscriptions::BeginPost(int id)
{
    SStopped& stopped = Stopped();
    std::lock_guard<std::mutex> lock(stopped.mutex);
    // Test and count share one lock, so a stop comes either before the post or after it was
    // counted.
    if (stopped.ids.count(id) != 0)
        return false;
    ++stopped.posting[id];
    return true;
}

void StoppedSubscriptions::EndPost(int id)
{
    SStopped& stopped = Stopped();
    {
        std::lock_guard<std::mutex> lock(stopped.mutex);
        const auto found = stopped.posting.find(id);
        if (found == stopped.posting.end())
            return;
        if (--found->second > 0)
            return;
        // AwaitPosts waits for the entry to be gone, so a zero count must not stay.
        stopped.posting.erase(found);
    }
    stopped.postEnded.notify_all();
}

bool StoppedSubscriptions::AwaitPosts(int id, std::chrono::steady_clock::time_point deadline)
{
    SStopped& stopped = Stopped();
    std::unique_lock<std::mutex> lock(stopped.mutex);
    // True at once when no post runs; false when the deadline passed first.
    return stopped.postEnded.wait_until(lock, deadline, [&] { return stopped.posting.count(id) == 0; });
}
