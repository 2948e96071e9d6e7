/*
 * Pairs a mutex with a condition so that a locked signal cannot fall between two waits of the
 * armed thread.
 */
#include "SyncEvent.h"

#include <wx/thread.h>

CSyncEvent::CSyncEvent() : m_mutex(std::make_unique<wxMutex>()), m_condition(std::make_unique<wxCondition>(*m_mutex))
{
}

CSyncEvent::~CSyncEvent()
{
    // A waiting thread that ended without disarming still holds the mutex;
    // a mutex must not be destroyed locked.
    Disarm();
}

bool CSyncEvent::InitEvent()
{
    // Arming twice must not lock twice, as the thread would then block on its own mutex.
    if (!m_armed)
    {
        m_mutex->Lock();
        m_armed = true;
    }
    return true;
}

void CSyncEvent::Disarm()
{
    if (m_armed)
    {
        m_armed = false;
        m_mutex->Unlock();
    }
}

int CSyncEvent::Wait(unsigned long ms)
{
    InitEvent();
    // The condition releases the mutex while waiting and takes it again before returning, also on
    // a timeout, so the event stays armed.
    const wxCondError result = ms == 0 ? m_condition->Wait() : m_condition->WaitTimeout(ms);
    return static_cast<int>(result);
}

bool CSyncEvent::WaitEx(unsigned long ms)
{
    return Wait(ms) == 0;
}

bool CSyncEvent::Signal(bool lock)
{
    if (lock)
    {
        wxMutexLocker locker(*m_mutex);
        m_condition->Signal();
    }
    else
    {
        m_condition->Signal();
    }
    return true;
}

bool CSyncEvent::WaitAndSignal()
{
    return Signal(true);
}

bool CSyncEvent::Broadcast()
{
    return m_condition->Broadcast() == wxCOND_NO_ERROR;
}
