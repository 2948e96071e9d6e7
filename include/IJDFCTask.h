#pragma once

#include "ITask.h"

#include <cstdint>

// A ticket task: a task bound to one queue entry that leaves a status for
// its creator to read once it has run.
class IJDFCTask : public ITask
{
public:
    enum Status : int32_t
    {
        Status_Processed = 0,       // a processing step ran
        Status_Submitted = 2,       // the printer took the job, or its content arrived
        Status_ContentPending = 13, // the printer took the job; its content still has to come
        Status_NotRun = 14,         // initial value, kept by tasks that set none
        Status_Failed = 15,
        Status_Stopped = 16 // the connector's stop ended the task; its entry stands as before it
    };

    virtual void SetStatus(Status status) = 0;
    virtual Status GetStatus() = 0;
};
