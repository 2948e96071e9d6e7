/*
 * Loads the ticket row of a queue entry and passes it to ReturnJDF, whose result decides the final
 * task status.
 */
#include "TicketReturnTask.h"

#include "DataAccessProvider.h"
#include "Logger.h"

#include <cxxabi.h>

void CTicketReturnTask::DoTask(ITaskRunningThread*)
{
    m_pLogger->Log(5, L"Inside CTicketReturnTask::DoTask QueueEntryID = %s", m_QId);
    // Set in advance so that a missing row, a false result or an exception all leave the task
    // failed; only success overwrites it.
    SetStatus(Status_Failed);
    try
    {
        TicketTableRecord row;
        if (!CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(m_QId, &row))
        {
            m_pLogger->Log(1, L"CTicketReturnTask: queue entry %s has no row to return", m_QId);
            return;
        }
        if (ReturnJDF(row))
            SetStatus(Status_Submitted);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Blanket Exception Catch-> CTicketReturnTask::DoTask");
    }
}
