#pragma once

#include "EventDispatcherBase.h"
#include "IJobEventDispatcher.h"

#include <string>

class CDeviceJobEventInfo;
class Logger;

// Makes one job event handler per interpreted event, by its type, and
// queues it on the print server's handler thread; a type outside the
// enumeration queues an empty entry, which the thread skips.
class CJobEventDispatcher : public IJobEventDispatcher, private CEventDispatcherBase
{
public:
    CJobEventDispatcher();
    ~CJobEventDispatcher() override;

    int Init(IStatusSignalGenerator* generator, IJobAuditor* auditor, IJDFTicketController* ticketController) override;
    int OnJobEvent(EVENT_TYPE type, void* info) override;
    bool Startup() override;
    bool Shutdown() override;

private:
    IEventHandler* MakeHandler(EVENT_TYPE type, const CDeviceJobEventInfo& info) const;

    Logger* m_logger;
    IJobAuditor* m_auditor = nullptr;
    IJDFTicketController* m_ticketController = nullptr;
};
