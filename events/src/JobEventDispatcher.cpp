#include "JobEventDispatcher.h"

#include "JobEventHandlers.h"
#include "Logger.h"

CJobEventDispatcher::CJobEventDispatcher() : m_logger(Logger::Initialise())
{
}

CJobEventDispatcher::~CJobEventDispatcher() = default;

int CJobEventDispatcher::Init(IStatusSignalGenerator* generator, IJobAuditor* auditor,
                              IJDFTicketController* ticketController)
{
    PrepareHandlerThread(generator);
    m_auditor = auditor;
    m_ticketController = ticketController;
    return 0;
}

int CJobEventDispatcher::OnJobEvent(EVENT_TYPE type, void* info)
{
    if (!info)
        return 0;
    Submit(MakeHandler(type, *static_cast<CDeviceJobEventInfo*>(info)));
    return 0;
}

bool CJobEventDispatcher::Startup()
{
    return StartHandlerThread();
}

bool CJobEventDispatcher::Shutdown()
{
    return StopHandlerThread();
}

IEventHandler* CJobEventDispatcher::MakeHandler(EVENT_TYPE type, const CDeviceJobEventInfo& info) const
{
    switch (type)
    {
    case EVENT_JOB_ADDED:
        return new CJobAddEventHandler(info);
    case EVENT_JOB_DELETED:
        return new CJobDeleteEventHandler(info, m_auditor);
    case EVENT_JOB_CLOSED:
        return new CJobCloseEventHandler(info, m_auditor, m_ticketController);
    case EVENT_JOB_STATUS_CHANGE:
        return new CJobStatusChangeEventHandler(info, m_auditor, m_ticketController);
    case EVENT_JOB_PRINTING_PROGRESS:
        return new CJobPrintingProgressEventHandler(info, m_auditor);
    case EVENT_JOB_ATTRIBUTE_CHANGE:
        return new CJobAttribChangeEventHandler(info);
    case EVENT_JOB_ERROR:
        return new CJobErrorEventHandler(info);
    case EVENT_JOB_ACCOUNTING:
        return new CJobAccountingEventHandler(info, m_auditor);
    }
    m_logger->Log(5, L"CJobEventDispatcher::OnJobEvent(), no handler for the event type %d", static_cast<int>(type));
    return nullptr;
}
