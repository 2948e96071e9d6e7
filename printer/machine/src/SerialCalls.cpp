/*
 * Runs calls from many threads one after another on a single worker thread, each caller waiting
 * for its own result. The mutex guards the queue, the stop flag and each call's result. A call
 * that throws counts as false.
 */
#include "SerialCalls.h"

CSerialCalls::CSerialCalls() : m_thread([this] { Loop(); })
{
}

CSerialCalls::~CSerialCalls()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool CSerialCalls::Run(const std::function<bool()>& call)
{
    // A call that makes another one would wait for itself if queued, so it runs directly.
    if (std::this_thread::get_id() == m_thread.get_id())
        return Guarded(call);
    SCall queued{&call};
    std::unique_lock<std::mutex> lock(m_mutex);
    // The queue points into this stack frame, which stays valid because Run returns only after
    // done is set.
    m_calls.push_back(&queued);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return queued.done; });
    return queued.result;
}

void CSerialCalls::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_changed.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
        // Stopping ends the loop only once the queue is empty, so waiting callers still get
        // results.
        if (m_calls.empty())
            return;
        SCall* next = m_calls.front();
        m_calls.pop_front();
        lock.unlock();
        const bool result = Guarded(*next->call);
        lock.lock();
        next->result = result;
        next->done = true;
        m_changed.notify_all();
    }
}

bool CSerialCalls::Guarded(const std::function<bool()>& call)
{
    try
    {
        return call();
    }
    catch (...)
    {
        return false;
    }
}
