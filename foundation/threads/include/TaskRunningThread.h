#pragma once

// The pool thread that runs a task; handed to ITask::Execute.
class ITaskRunningThread
{
public:
    virtual ~ITaskRunningThread() = default;
};
