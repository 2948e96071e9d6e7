#include "TransferStop.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
std::mutex g_watchMutex;
bool g_stopping = false;
std::vector<pthread_t> g_watched;
// Wakes the pauses when the process stops.
std::condition_variable g_stopped;

// How often and how long a stop interrupts the watched threads: a signal
// that comes just before a thread begins to wait is followed by another.
const auto INTERRUPT_PERIOD = std::chrono::milliseconds(20);
const int INTERRUPT_ROUNDS = 100;

int InterruptSignal()
{
    return SIGRTMIN + 3;
}

extern "C" void IgnoreInterrupt(int)
{
}

// Without SA_RESTART: a wait the signal interrupts ends with EINTR.
void InstallInterruptHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_handler = IgnoreInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(InterruptSignal(), &action, nullptr);
    });
}
} // namespace

void CTransferStop::Stop()
{
    InstallInterruptHandler();
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_stopping = true;
    }
    g_stopped.notify_all();
    for (int round = 0; round < INTERRUPT_ROUNDS; ++round)
    {
        {
            std::lock_guard<std::mutex> lock(g_watchMutex);
            if (g_watched.empty())
                return;
            for (const pthread_t thread : g_watched)
                pthread_kill(thread, InterruptSignal());
        }
        std::this_thread::sleep_for(INTERRUPT_PERIOD);
    }
}

void CTransferStop::Allow()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_stopping = false;
}

bool CTransferStop::IsStopping()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    return g_stopping;
}

bool CTransferStop::Pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(g_watchMutex);
    return !g_stopped.wait_for(lock, time, [] { return g_stopping; });
}

CTransferWatch::CTransferWatch() : m_thread(pthread_self())
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    m_bStopped = g_stopping;
    if (!m_bStopped)
        g_watched.push_back(m_thread);
}

CTransferWatch::~CTransferWatch()
{
    if (m_bStopped)
        return;
    std::lock_guard<std::mutex> lock(g_watchMutex);
    // The thread's own watch; a thread may hold several.
    const auto watch = std::find_if(g_watched.begin(), g_watched.end(),
                                    [&](pthread_t thread) { return pthread_equal(thread, m_thread); });
    if (watch != g_watched.end())
        g_watched.erase(watch);
}
