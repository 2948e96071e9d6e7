#pragma once

#include "TableRecords.h"

// The STATUS the intake writes for a new entry (none, waiting, held); any
// other value comes from the printer, which has the job then.
inline bool StatusFromPrinter(const TicketTableRecord& row)
{
    return !(row.m_status == -1 || row.m_status == 1 || row.m_status == 10);
}
