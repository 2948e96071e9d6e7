#pragma once

#include <string>

class ITaskOwner;
class ITaskRunningThread;

// One job that a thread pool runs. The pool calls Execute and GetTaskOwner
// only and never deletes a task; its owner does, typically when told that
// the task has run.
class ITask
{
public:
    // Does the task's whole work on the pool thread; catches its own
    // exceptions.
    virtual void Execute(ITaskRunningThread* thread) = 0;
    virtual ITaskOwner* GetTaskOwner() = 0;
    virtual void SetTaskOwner(ITaskOwner* owner) = 0;
    virtual std::wstring GetTaskId() = 0;
    // Called instead of Execute when the task will not run (its runner or
    // pool has stopped, or has no thread for it), just before its owner is
    // told.
    virtual void NotRun() {}
    virtual ~ITask() = default;
};

// The object that created a task and wants to hear when it has run. Told
// on the pool thread right after Execute returned; it may delete the task.
class ITaskOwner
{
public:
    virtual void TaskExecutionCompleted(ITask* task) = 0;
    virtual ~ITaskOwner() = default;
};
