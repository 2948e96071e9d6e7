#pragma once

#include "EventDispatcherBase.h"
#include "IJobEventDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDeviceJobEventInfo;
class CJobEventHandler;
class CKeptJobEvents;
class Logger;

// Makes one job event handler per interpreted event, by its type, and
// queues it on the print server's handler threads behind the earlier events
// of its queue entry; a type outside the enumeration queues nothing.
//
// An event whose writes the job database did not take is kept in the file
// keptEventsPath (taken up again by Init) and applied again on a handler
// thread, in order, every two seconds until the database takes it; a later
// event of the same queue entry waits behind it.
class CJobEventDispatcher : public IJobEventDispatcher, private CEventDispatcherBase
{
public:
    explicit CJobEventDispatcher(const std::string& keptEventsPath);
    ~CJobEventDispatcher() override;

    int Init(IStatusSignalGenerator* generator, IJobAuditor* auditor, IJDFTicketController* ticketController) override;
    int OnJobEvent(EVENT_TYPE type, void* info) override;
    bool Startup() override;
    bool Shutdown() override;

    // The number of events waiting for the job database.
    size_t KeptEvents() const;

private:
    CJobEventHandler* MakeHandler(EVENT_TYPE type, const CDeviceJobEventInfo& info) const;
    // On a handler thread.
    void ApplyKeptEvents(IStatusSignalGenerator* generator);
    // Queues ApplyKeptEvents when events wait and none is queued.
    void QueueKeptEventsRetry();
    // QueueKeptEventsRetry every RETRY_PAUSE until stopped.
    void RunRetryTimer();
    void StopRetryTimer();

    Logger* m_logger;
    IJobAuditor* m_auditor = nullptr;
    IJDFTicketController* m_ticketController = nullptr;
    std::unique_ptr<CKeptJobEvents> m_kept;
    std::thread m_retryTimer;
    std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    bool m_timerStopping = false;
    std::atomic<bool> m_retryQueued{false};
};
