#pragma once

#include "DataAccessProvider.h"
#include "PrinterJobStatus.h"
#include "TableRecords.h"
#include "TicketTaskTexts.h"

// The job database's ticket rows.
inline ITicketDataProvider* Tickets()
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider();
}

// Whether the printer set the entry's STATUS: it has the job then.
inline bool StatusFromPrinter(const TicketTableRecord& row)
{
    return PrinterJobStatus::SetByPrinter(row.m_status);
}

// Whether the entry waits for the printer: Waiting, or waiting for a print
// server (STATE 6 with the offline text).
inline bool WaitsForPrinter(const TicketTableRecord& row)
{
    return row.m_state == TicketTask::State_Waiting
           || (row.m_state == TicketTask::State_PendingReturn && row.m_statusMessage == TicketTask::SERVER_OFFLINE);
}
