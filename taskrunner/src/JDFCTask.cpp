/*
 * Runs a task's work between the hooks BeforeTaskExecution and AfterTaskExecution and keeps
 * ordinary exceptions from the calling thread.
 */
#include "JDFCTask.h"

#include "Logger.h"

#include <cxxabi.h>

#include <utility>

CJDFCTask::CJDFCTask(std::wstring queueEntryId) : m_QId(std::move(queueEntryId)), m_pLogger(Logger::Initialise())
{
}

void CJDFCTask::Execute(ITaskRunningThread* thread)
{
    try
    {
        // A refusal here skips the work and the after hook alike.
        if (!BeforeTaskExecution())
            return;
        DoTask(thread);
        AfterTaskExecution();
    }
    catch (abi::__forced_unwind&)
    {
        throw; // a cancelled thread unwinds through
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Exception caught inside CJDFCTask::Execute");
    }
}
