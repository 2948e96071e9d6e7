#pragma once

// Runs calls one at a time on a thread of its own, each caller waiting until
// its call has run. Work whose memory grows with what it reads (rewriting a
// whole file) runs there, so that the allocator keeps its peak once instead
// of once for every thread that ever called it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CSerialCalls
{
public:
    CSerialCalls();
    // Runs the calls still queued, then ends the thread.
    ~CSerialCalls();
    CSerialCalls(const CSerialCalls&) = delete;
    CSerialCalls& operator=(const CSerialCalls&) = delete;

    // What call gave, false when it threw; a call from the thread itself
    // runs at once.
    bool Run(const std::function<bool()>& call);

private:
    struct SCall
    {
        const std::function<bool()>* call;
        bool result = false;
        bool done = false;
    };

    void Loop();
    static bool Guarded(const std::function<bool()>& call);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SCall*> m_calls;
    bool m_stopping = false;
    std::thread m_thread;
};
