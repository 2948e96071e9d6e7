/*
 * Passes one event at a time from senders to a single receiving thread through one slot guarded by
 * one mutex. Once the mailbox is open, Post holds a sender back until the receiver is inside Take
 * with the slot empty, so the event before has then been dealt with. Close makes later and blocked
 * posts fail.
 */
#include "EventMailbox.h"

bool CEventMailbox::ProcessCommonEvent(int type, bool& running)
{
    if (type == EVENT_STOP)
        running = false;
    return type == EVENT_STOP || type == EVENT_NOOP;
}

CEventMailbox::CEventMailbox() : m_eventStored(m_mutex), m_threadIdle(m_mutex), m_stateChanged(m_mutex)
{
}

bool CEventMailbox::Post(int type, void* data)
{
    wxMutexLocker lock(m_mutex);
    // Before Open one event may be stored with no receiver waiting; a second sender then blocks on
    // the full slot.
    while (m_state != STATE_CLOSED && (m_full || (m_state == STATE_OPEN && !m_threadWaiting)))
        m_threadIdle.Wait();
    return Store(type, data);
}

bool CEventMailbox::PostFromOwnThread(int type, void* data)
{
    wxMutexLocker lock(m_mutex);
    // Waiting here would hang, because the calling thread is the one that empties the slot.
    if (m_full)
        return false;
    return Store(type, data);
}

bool CEventMailbox::Store(int type, void* data)
{
    if (m_state == STATE_CLOSED)
        return false;
    m_type = type;
    m_data = data;
    m_full = true;
    m_eventStored.Signal();
    return true;
}

void CEventMailbox::Open()
{
    wxMutexLocker lock(m_mutex);
    if (m_state == STATE_NEW)
    {
        m_state = STATE_OPEN;
        m_opened = true;
    }
    m_stateChanged.Broadcast();
}

void CEventMailbox::Take(int& type, void*& data)
{
    wxMutexLocker lock(m_mutex);
    while (!m_full)
    {
        m_threadWaiting = true;
        m_threadIdle.Broadcast();
        m_eventStored.Wait();
    }
    m_threadWaiting = false;
    m_full = false;
    type = m_type;
    data = m_data;
}

void CEventMailbox::Close()
{
    wxMutexLocker lock(m_mutex);
    m_state = STATE_CLOSED;
    m_threadIdle.Broadcast();
    m_stateChanged.Broadcast();
}

bool CEventMailbox::WaitUntilOpened()
{
    wxMutexLocker lock(m_mutex);
    while (m_state == STATE_NEW)
        m_stateChanged.Wait();
    // Stays true after Close, so a thread that began and has ended still counts as opened.
    return m_opened;
}

bool CEventMailbox::WasOpened()
{
    wxMutexLocker lock(m_mutex);
    return m_opened;
}
