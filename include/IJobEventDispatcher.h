#pragma once

#include <cstdint>

class IStatusSignalGenerator;
class IJobAuditor;
class IJDFTicketController;

// Turns interpreted job events into handlers on a handler thread.
class IJobEventDispatcher
{
public:
    // Only 1, 3 and 4 have a producer.
    enum EVENT_TYPE : int32_t
    {
        EVENT_JOB_ADDED = 0,
        EVENT_JOB_DELETED = 1,
        EVENT_JOB_CLOSED = 2,
        EVENT_JOB_STATUS_CHANGE = 3,
        EVENT_JOB_PRINTING_PROGRESS = 4,
        EVENT_JOB_ATTRIBUTE_CHANGE = 5,
        EVENT_JOB_ERROR = 6,
        EVENT_JOB_ACCOUNTING = 7
    };

    // Keeps the collaborators and prepares the handler thread. 0.
    virtual int Init(IStatusSignalGenerator* generator, IJobAuditor* auditor,
                     IJDFTicketController* ticketController) = 0;
    // info points to a CDeviceJobEventInfo that stays the caller's; the
    // handler copies it. 0.
    virtual int OnJobEvent(EVENT_TYPE type, void* info) = 0;
    virtual bool Startup() = 0;
    // Stops the handler thread after the handlers queued before; false
    // when there is no thread.
    virtual bool Shutdown() = 0;
    virtual ~IJobEventDispatcher() = default;
};
