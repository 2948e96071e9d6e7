#pragma once

#include "IJDFCTask.h"

#include <string>

class Logger;

// The base of every ticket task: its queue entry id, status and owner, and
// the fixed order in which a task runs. Concrete tasks override DoTask (and
// their destructor) and add an Init for their collaborators.
class CJDFCTask : public IJDFCTask
{
public:
    explicit CJDFCTask(std::wstring queueEntryId);

    // BeforeTaskExecution, DoTask, AfterTaskExecution; false from the
    // first ends the run. No exception leaves: it is logged at level 5 and
    // the status keeps what was set before it.
    void Execute(ITaskRunningThread* thread) override;
    ITaskOwner* GetTaskOwner() override { return m_pTaskOwner; }
    void SetTaskOwner(ITaskOwner* owner) override { m_pTaskOwner = owner; }
    std::wstring GetTaskId() override { return m_TaskId; }
    // A task that never ran leaves its entry as it stood, as one the
    // connector's stop ended.
    void NotRun() override { SetStatus(Status_Stopped); }
    void SetStatus(Status status) override { m_Status = status; }
    Status GetStatus() override { return m_Status; }

    virtual std::wstring GetQId() { return m_QId; }
    virtual bool BeforeTaskExecution() { return true; }
    virtual void DoTask(ITaskRunningThread* thread) = 0;
    virtual void AfterTaskExecution() {}

protected:
    ITaskOwner* m_pTaskOwner = nullptr;
    std::wstring m_QId;
    Status m_Status = Status_NotRun;
    std::wstring m_TaskId;
    Logger* m_pLogger;
};
