#pragma once

#include "PrinterJobStatus.h"
#include "TableRecords.h"

// Whether the printer set the entry's STATUS: it has the job then.
inline bool StatusFromPrinter(const TicketTableRecord& row)
{
    return PrinterJobStatus::SetByPrinter(row.m_status);
}
