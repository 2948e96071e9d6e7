#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Logger;

// Runs tasks on a few threads of its own, one lane per key: the tasks of a
// key run one at a time in the order they were submitted, those of
// different keys side by side. A lane waits for a thread in the order it
// got work. An exception of a task is logged at level 0 with the failure
// text and ends only that task.
class CKeyedTaskLanes
{
public:
    using Task = std::function<void()>;

    // threads: at least one; failureText: the level-0 line of a task that
    // threw.
    CKeyedTaskLanes(size_t threads, std::wstring failureText);
    // Stops (running what was submitted).
    ~CKeyedTaskLanes();
    CKeyedTaskLanes(const CKeyedTaskLanes&) = delete;
    CKeyedTaskLanes& operator=(const CKeyedTaskLanes&) = delete;

    // Makes the threads; false when none could be made or after Stop.
    bool Start();
    // Queues the task behind the key's earlier ones, from any thread (also
    // from a task). Tasks submitted before Start wait for it; after Stop
    // the task is dropped.
    void Submit(const std::wstring& key, Task task);
    // Runs every task submitted, also those submitted meanwhile by running
    // tasks, then ends the threads. Tasks of lanes never started are
    // dropped with the lanes.
    void Stop();

private:
    struct SLane
    {
        std::deque<Task> tasks;
        bool running = false;
    };

    void Work();
    // The next task of the lane at the head of the ready list, with the lane
    // marked running; false when there is none.
    bool TakeLocked(std::wstring& key, Task& task);
    void FinishLocked(const std::wstring& key);

    const size_t m_threadCount;
    const std::wstring m_failureText;
    Logger* m_logger;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::map<std::wstring, SLane> m_lanes;
    // Keys with tasks whose lane is not running, in the order they got work.
    std::deque<std::wstring> m_readyKeys;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
    bool m_stopped = false;
};
