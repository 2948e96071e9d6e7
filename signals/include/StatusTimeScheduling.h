#pragma once

#include "PollingThread.h"
#include "SyncEvent.h"

#include <set>
#include <vector>

class IStatusSignalSender;

// A subscription that repeats: its STATSSUBS row ID, the seconds between
// two signals and the seconds left until the next.
class TimedSignal
{
public:
    TimedSignal(int id, int repeatTime, int waitingTime)
        : m_nId(id), m_nRepeatTime(repeatTime), m_nWaitingTime(waitingTime)
    {
    }

    int GetId() const { return m_nId; }
    // Mode 1: the ids differ; mode 2: this one waits longer; else false.
    bool operator()(const TimedSignal& other, int mode) const;
    // Counts the seconds off the waiting time.
    TimedSignal& operator-(int seconds);

    int m_nId;
    int m_nRepeatTime;
    int m_nWaitingTime;
};

// Timed signals in ascending order of waiting time, one per id.
class SchedulingQueue
{
public:
    // Adds the entry unless its id is queued.
    void Sch_push(const TimedSignal& signal);
    // The entry that is due first; the queue must not be empty.
    TimedSignal& Sch_top() { return m_signals.front(); }
    bool Sch_empty() const { return m_signals.empty(); }
    void Sch_pop();
    size_t Sch_size() const { return m_signals.size(); }
    // Keeps only the entries whose id is in the set.
    void Sch_RemoveUnWanted(const std::set<int>& wanted);
    void Sch_UpdateWaitingTime(int seconds);

private:
    std::vector<TimedSignal> m_signals;
};

// Would hand each repeating subscription's row to the sender when its
// time has come. Nothing builds it yet.
class StatusTimeScheduling : public CPollingThread
{
public:
    explicit StatusTimeScheduling(IStatusSignalSender* sender);

    // Creates and runs the thread; true.
    bool StartUp();
    // Wakes a thread waiting for work and stops it.
    bool ShutDown();

protected:
    bool Poll() override;

private:
    IStatusSignalSender* m_pSender;
    CSyncEvent m_Event;
    SchedulingQueue m_Queue;
};
