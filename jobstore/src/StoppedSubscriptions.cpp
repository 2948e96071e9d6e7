#include "StoppedSubscriptions.h"

#include <cstddef>
#include <deque>
#include <mutex>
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
