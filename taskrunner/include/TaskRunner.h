#pragma once

#include "ITaskRunner.h"

#include <atomic>

class CThreadPool;
class ITask;
class Logger;

// The task runner over one thread pool sized by "ThreadPoolCapacity/Min"
// and "ThreadPoolCapacity/Max". A task handed over while every thread is
// busy waits for the next free one. Before a successful Init and after
// Shutdown no task runs: its owner is told at once.
class CTaskRunner : public ITaskRunner
{
public:
    CTaskRunner() = default;
    ~CTaskRunner() override;
    CTaskRunner(const CTaskRunner&) = delete;
    CTaskRunner& operator=(const CTaskRunner&) = delete;

    // May be called from any thread, also from an owner being told.
    void TakeTask(IJDFCTask* task) override;
    bool Startup() override;
    // Makes a new pool (deleting an earlier one); not to run alongside
    // TakeTask or RemoveTask.
    bool Init() override;
    // Lets running and waiting tasks finish and stops every thread.
    bool Shutdown() override;
    void RemoveTask(IJDFCTask* runningTask, IJDFCTask* replacement) override;

private:
    void ReportNotRun(ITask* task, const wchar_t* operation);

    Logger* m_pLogger = nullptr;
    CThreadPool* m_pThreadPool = nullptr;
    std::atomic<bool> m_bTakingTasks{false};
};
