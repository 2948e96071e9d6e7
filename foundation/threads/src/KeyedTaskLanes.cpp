/*
 * Keeps a task queue per key and a list of keys ready to run, both under one mutex. Submit puts a
 * key on the list when its lane gets work, a worker takes the key with one task and runs it
 * unlocked, and FinishLocked lists the key again if tasks remain.
 */
#include "KeyedTaskLanes.h"

#include "GuardedCall.h"
#include "Logger.h"

#include <algorithm>
#include <system_error>

CKeyedTaskLanes::CKeyedTaskLanes(size_t threads, std::wstring failureText)
    : m_threadCount(std::max<size_t>(threads, 1)), m_failureText(std::move(failureText)), m_logger(Logger::Initialise())
{
}

CKeyedTaskLanes::~CKeyedTaskLanes()
{
    Stop();
}

bool CKeyedTaskLanes::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return false;
    while (m_threads.size() < m_threadCount)
    {
        try
        {
            m_threads.emplace_back([this] { Work(); });
        }
        catch (const std::system_error&)
        {
            m_logger->Log(0, L"CKeyedTaskLanes: only %d of %d threads could be made", static_cast<int>(m_threads.size()),
                          static_cast<int>(m_threadCount));
            break;
        }
    }
    return !m_threads.empty();
}

void CKeyedTaskLanes::Submit(const std::wstring& key, Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        SLane& lane = m_lanes[key];
        lane.tasks.push_back(std::move(task));
        // A key is listed at most once: a running lane is listed again by FinishLocked, and a lane
        // with older tasks is listed already. Submitting A, A, B to waiting lanes lists A, B.
        if (lane.running || lane.tasks.size() > 1)
            return;
        m_readyKeys.push_back(key);
    }
    m_ready.notify_one();
}

void CKeyedTaskLanes::Stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // The threads are joined without the mutex, which they need to finish their work.
        threads.swap(m_threads);
    }
    m_ready.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    // Declared outside the locked block, so the dropped tasks are destroyed after the mutex is
    // released.
    std::map<std::wstring, SLane> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_readyKeys.clear();
        dropped.swap(m_lanes);
    }
}

void CKeyedTaskLanes::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true)
    {
        std::wstring key;
        Task task;
        if (!TakeLocked(key, task))
        {
            // Leftover tasks of a running lane are not lost when this worker leaves: the worker
            // running that lane lists the key again and then looks for work itself.
            if (m_stopping)
                return;
            m_ready.wait(lock);
            continue;
        }
        lock.unlock();
        GuardedCall(m_logger, m_failureText.c_str(), task);
        // Frees what the task captured while unlocked and before the lane's next task can start.
        task = nullptr;
        lock.lock();
        FinishLocked(key);
    }
}

bool CKeyedTaskLanes::TakeLocked(std::wstring& key, Task& task)
{
    if (m_readyKeys.empty())
        return false;
    key = std::move(m_readyKeys.front());
    m_readyKeys.pop_front();
    SLane& lane = m_lanes[key];
    lane.running = true;
    task = std::move(lane.tasks.front());
    lane.tasks.pop_front();
    return true;
}

void CKeyedTaskLanes::FinishLocked(const std::wstring& key)
{
    const auto lane = m_lanes.find(key);
    lane->second.running = false;
    if (lane->second.tasks.empty())
    {
        m_lanes.erase(lane);
        return;
    }
    // Joining at the back lets other ready lanes go before this key's next task.
    m_readyKeys.push_back(key);
    m_ready.notify_one();
}
