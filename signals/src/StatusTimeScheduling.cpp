#include "StatusTimeScheduling.h"

#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"

#include <algorithm>

bool TimedSignal::operator()(const TimedSignal& other, int mode) const
{
    if (mode == 1)
        return m_nId != other.m_nId;
    if (mode == 2)
        return m_nWaitingTime > other.m_nWaitingTime;
    return false;
}

TimedSignal& TimedSignal::operator-(int seconds)
{
    m_nWaitingTime -= seconds;
    return *this;
}

void SchedulingQueue::Sch_push(const TimedSignal& signal)
{
    const bool queued = std::any_of(m_signals.begin(), m_signals.end(),
                                    [&signal](const TimedSignal& entry) { return !entry(signal, 1); });
    if (queued)
        return;
    m_signals.push_back(signal);
    std::stable_sort(m_signals.begin(), m_signals.end(),
                     [](const TimedSignal& a, const TimedSignal& b) { return b(a, 2); });
}

void SchedulingQueue::Sch_pop()
{
    if (!m_signals.empty())
        m_signals.erase(m_signals.begin());
}

void SchedulingQueue::Sch_RemoveUnWanted(const std::set<int>& wanted)
{
    m_signals.erase(std::remove_if(m_signals.begin(), m_signals.end(),
                                   [&wanted](const TimedSignal& entry) { return wanted.count(entry.GetId()) == 0; }),
                    m_signals.end());
}

void SchedulingQueue::Sch_UpdateWaitingTime(int seconds)
{
    for (TimedSignal& entry : m_signals)
        entry - seconds;
}

StatusTimeScheduling::StatusTimeScheduling(IStatusSignalSender* sender) : CPollingThread(0), m_pSender(sender)
{
}

bool StatusTimeScheduling::StartUp()
{
    Init();
    Startup();
    return true;
}

bool StatusTimeScheduling::ShutDown()
{
    m_Event.Broadcast();
    return CPollingThread::Shutdown();
}

bool StatusTimeScheduling::Poll()
{
    if (m_Queue.Sch_empty())
    {
        m_Event.InitEvent();
        m_Event.Wait(0);
        m_Event.Disarm();
        if (TestDestroy() || m_Queue.Sch_empty())
            return !TestDestroy();
    }
    int waiting = m_Queue.Sch_top().m_nWaitingTime;
    if (waiting <= 0)
    {
        std::vector<StatusSubTableRecord> due;
        CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->GetRecords(due);
        while (!m_Queue.Sch_empty() && m_Queue.Sch_top().m_nWaitingTime <= 0)
        {
            TimedSignal next = m_Queue.Sch_top();
            m_Queue.Sch_pop();
            // A subscription that does not repeat is served once.
            next.m_nWaitingTime = next.m_nRepeatTime;
            if (next.m_nRepeatTime > 0)
                m_Queue.Sch_push(next);
            for (StatusSubTableRecord& row : due)
            {
                if (row.m_id == next.GetId())
                    m_pSender->SendStatusSignal(&row);
            }
        }
        if (m_Queue.Sch_empty())
            return true;
        waiting = m_Queue.Sch_top().m_nWaitingTime;
    }
    SetPollingInterval(waiting * 1000);
    m_Queue.Sch_UpdateWaitingTime(waiting);
    return true;
}
