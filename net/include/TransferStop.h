#pragma once

#include <pthread.h>

#include <chrono>

// Ends the blocking transfers of the process when it stops. A transfer
// watches the thread it runs on for as long as it may wait (CTransferWatch);
// Stop marks the process as stopping and interrupts the socket waits of
// every watched thread with a signal of its own (whose handler does
// nothing), again and again for up to two seconds until each watch has
// ended, so no wait outlasts the stop by a socket time-out. An interrupted
// wait fails as a lost connection; its transfer, seeing the process stop,
// reports itself stopped.
class CTransferStop
{
public:
    static void Stop();
    // Transfers may begin again (a connector started anew in the process).
    static void Allow();
    static bool IsStopping();
    // Waits for the given time; false at once when the process stops
    // meanwhile (or had stopped).
    static bool Pause(std::chrono::milliseconds time);
};

// Watches the calling thread for its scope. Made while the process stops,
// it watches nothing and IsStopped is true: the transfer must not begin.
class CTransferWatch
{
public:
    CTransferWatch();
    ~CTransferWatch();
    CTransferWatch(const CTransferWatch&) = delete;
    CTransferWatch& operator=(const CTransferWatch&) = delete;

    bool IsStopped() const { return m_bStopped; }

private:
    pthread_t m_thread;
    bool m_bStopped = false;
};
