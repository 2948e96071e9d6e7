/*
 * Runs the processing steps of one queue entry over its ticket while holding the ticket's save
 * handle. DoTask gets the handle, passes its node to RunSteps and gives the handle back: through
 * SaveNode in the ordinary case and after an exception, through ReleaseHandle when a step reported
 * a stop. The status that RunSteps leaves decides between the two.
 */
#include "InitJDFProcessingTask.h"

#include "IJDFTicketAccessController.h"
#include "JDFSequenceBuilder.h"
#include "Logger.h"

#include <cxxabi.h>

bool CInitJDFProcessingTask::Init(IServerMonitor* serverMonitor, IJDFTicketAccessController* accessController,
                                  CJDFSequenceBuilder* sequenceBuilder)
{
    m_pServerMonitor = serverMonitor;
    m_pTicketAccessController = accessController;
    m_pSequenceBuilder = sequenceBuilder;
    return true;
}

void CInitJDFProcessingTask::DoTask(ITaskRunningThread*)
{
    m_pLogger->Log(5, L"%s", L"Inside CInitJDFProcessingTask::DoTask");
    JDFTicketHandle* handle = m_pTicketAccessController ? m_pTicketAccessController->GetTicketHandle(m_QId, L"")
                                                        : nullptr;
    if (!handle)
    {
        m_pLogger->Log(5, L"Error Inside CInitJDFProcessingTask::DoTask, Didn't get save for handle for QID = %s",
                       m_QId);
        return;
    }
    if (handle->second.isNull())
    {
        // Given back all the same: a handle kept would hold the entry's
        // later saves.
        m_pLogger->Log(5, L"Inside CInitJDFProcessingTask::DoTask: Node retrieved is NULL for QueueEntryID = %s",
                       m_QId);
        m_pTicketAccessController->SaveNode(handle);
        return;
    }
    try
    {
        RunSteps(handle->second);
    }
    catch (abi::__forced_unwind&)
    {
        // The handle is given back before the unwinding goes on, since nothing after this block
        // runs for a cancelled thread.
        m_pTicketAccessController->SaveNode(handle);
        throw;
    }
    catch (...)
    {
        // A step that throws ends the sequence, yet what the steps changed until then is still
        // saved below.
        m_pLogger->Log(5, L"%s", L"Exception caught in CInitJDFProcessingTask::DoTask");
    }
    if (GetStatus() == Status_Stopped)
    {
        // The entry stays as it stood, to be processed again.
        m_pTicketAccessController->ReleaseHandle(handle);
        m_pLogger->Log(3, L"CInitJDFProcessingTask: the processing of queue entry %s ended with the connector's stop",
                       m_QId);
        return;
    }
    // A step may have re-seated the node: the handle saves the one it holds.
    m_pTicketAccessController->SaveNode(handle);
    m_pLogger->Log(5, L"%s", L"Exiting CInitJDFProcessingTask::DoTask");
}

void CInitJDFProcessingTask::RunSteps(JDF::JDFNode& node)
{
    if (!m_pSequenceBuilder)
        return;
    CJDFProcessingSequence* sequence = m_pSequenceBuilder->GetProcessingSequence();
    // A missing sequence counts as no steps: the loop does not run and the status stays as it was.
    const int steps = sequence ? sequence->GetNoOfJDFProcessors() : 0;
    bool refused = false;
    for (int index = 0; index < steps; ++index)
    {
        const int result = sequence->Process(m_QId, node, index);
        if (result == JDF_STEP_STOPPED)
        {
            // A stop outranks a download refused earlier: Status_Stopped replaces the
            // Status_Failed set before.
            SetStatus(Status_Stopped);
            return;
        }
        if (result == JDF_STEP_DOWNLOAD_REFUSED)
        {
            m_pLogger->Log(0, L"%s",
                           L"Inside CInitJDFProcessingTask::DoTask, JDFProcessor failed to downlaod the runlist item");
            // Later steps still run, but the flag keeps the status at Status_Failed even if they
            // succeed.
            refused = true;
        }
        SetStatus(refused ? Status_Failed : Status_Processed);
    }
}
