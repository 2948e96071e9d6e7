#pragma once

class IJDFCTask;

// Runs ticket tasks on a thread pool. Tasks stay their creator's: the
// runner never deletes one, and every task handed over has its owner told
// once, whether it ran or not.
class ITaskRunner
{
public:
    virtual ~ITaskRunner() = default;
    virtual void TakeTask(IJDFCTask* task) = 0;
    virtual bool Startup() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Lets the running task finish on a thread that is then replaced, then
    // hands over the replacement. A task the pool does not run is ignored.
    virtual void RemoveTask(IJDFCTask* runningTask, IJDFCTask* replacement) = 0;
};
