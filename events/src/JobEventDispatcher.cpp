#include "JobEventDispatcher.h"

#include "IEventHandler.h"
#include "JobEventHandlers.h"
#include "KeptJobEvents.h"
#include "Logger.h"

#include <chrono>
#include <functional>

namespace
{
const std::chrono::seconds RETRY_PAUSE(2);
// Beyond this many waiting events one is dropped, progress first.
const size_t KEPT_EVENTS_LIMIT = 2000;
// Events of different queue entries are handled side by side on this many
// threads, as many as the job database's pool holds by default, each
// holding one of its connections at a time.
const size_t HANDLER_THREADS = 8;

// Runs one call on a handler thread, in the lane of the events without a
// queue entry id.
class CCallOnHandlerThread : public IEventHandler
{
public:
    explicit CCallOnHandlerThread(std::function<void(IStatusSignalGenerator*)> call) : m_call(std::move(call)) {}
    int Execute(IStatusSignalGenerator* generator) override
    {
        m_call(generator);
        return 0;
    }
    bool Consolidate(IEventHandler*) override { return false; }

private:
    std::function<void(IStatusSignalGenerator*)> m_call;
};
} // namespace

CJobEventDispatcher::CJobEventDispatcher(const std::string& keptEventsPath)
    : m_logger(Logger::Initialise()), m_kept(std::make_unique<CKeptJobEvents>(keptEventsPath, KEPT_EVENTS_LIMIT))
{
}

// Stopped here, while the kept events are still there for the handlers
// queued last.
CJobEventDispatcher::~CJobEventDispatcher()
{
    Shutdown();
}

int CJobEventDispatcher::Init(IStatusSignalGenerator* generator, IJobAuditor* auditor,
                              IJDFTicketController* ticketController)
{
    PrepareHandlerThread(generator, HANDLER_THREADS);
    m_auditor = auditor;
    m_ticketController = ticketController;
    m_kept->Load();
    return 0;
}

int CJobEventDispatcher::OnJobEvent(EVENT_TYPE type, void* info)
{
    if (!info)
        return 0;
    const auto& record = *static_cast<CDeviceJobEventInfo*>(info);
    Submit(MakeHandler(type, record), record.strQueueEntryID);
    return 0;
}

bool CJobEventDispatcher::Startup()
{
    if (!StartHandlerThread())
        return false;
    // Events of an earlier run go before any new one.
    QueueKeptEventsRetry();
    if (!m_retryTimer.joinable())
        m_retryTimer = std::thread([this] { RunRetryTimer(); });
    return true;
}

bool CJobEventDispatcher::Shutdown()
{
    StopRetryTimer();
    return StopHandlerThread();
}

size_t CJobEventDispatcher::KeptEvents() const
{
    return m_kept->Count();
}

CJobEventHandler* CJobEventDispatcher::MakeHandler(EVENT_TYPE type, const CDeviceJobEventInfo& info) const
{
    CJobEventHandler* handler = nullptr;
    switch (type)
    {
    case EVENT_JOB_ADDED:
        handler = new CJobAddEventHandler(info);
        break;
    case EVENT_JOB_DELETED:
        handler = new CJobDeleteEventHandler(info, m_auditor);
        break;
    case EVENT_JOB_CLOSED:
        handler = new CJobCloseEventHandler(info, m_auditor, m_ticketController);
        break;
    case EVENT_JOB_STATUS_CHANGE:
        handler = new CJobStatusChangeEventHandler(info, m_auditor, m_ticketController);
        break;
    case EVENT_JOB_PRINTING_PROGRESS:
        handler = new CJobPrintingProgressEventHandler(info, m_auditor);
        break;
    case EVENT_JOB_ATTRIBUTE_CHANGE:
        handler = new CJobAttribChangeEventHandler(info);
        break;
    case EVENT_JOB_ERROR:
        handler = new CJobErrorEventHandler(info);
        break;
    case EVENT_JOB_ACCOUNTING:
        handler = new CJobAccountingEventHandler(info, m_auditor);
        break;
    }
    if (!handler)
        m_logger->Log(5, L"CJobEventDispatcher::OnJobEvent(), no handler for the event type %d", static_cast<int>(type));
    else
        handler->KeepIn(m_kept.get(), type);
    return handler;
}

void CJobEventDispatcher::ApplyKeptEvents(IStatusSignalGenerator* generator)
{
    m_retryQueued = false;
    m_kept->Retry([&](SKeptJobEvent& event) {
        const std::unique_ptr<CJobEventHandler> handler(
            MakeHandler(static_cast<EVENT_TYPE>(event.type), event.record));
        return !handler || handler->ApplyKept(generator, event);
    });
}

void CJobEventDispatcher::QueueKeptEventsRetry()
{
    if (m_kept->Count() > 0 && !m_retryQueued.exchange(true))
        Submit(new CCallOnHandlerThread([this](IStatusSignalGenerator* generator) { ApplyKeptEvents(generator); }));
}

void CJobEventDispatcher::RunRetryTimer()
{
    std::unique_lock<std::mutex> lock(m_timerMutex);
    while (!m_timerWake.wait_for(lock, RETRY_PAUSE, [this] { return m_timerStopping; }))
        QueueKeptEventsRetry();
}

void CJobEventDispatcher::StopRetryTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_timerStopping = true;
    }
    m_timerWake.notify_all();
    if (m_retryTimer.joinable())
        m_retryTimer.join();
}
