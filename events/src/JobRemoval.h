#pragma once

#include "TableRecords.h"

#include <string>

// Removing a job's rows from the job database, for a job the printer
// deleted or no longer knows.
namespace JobRemoval
{
// Deletes the job's status subscriptions (matched by all four of the row's
// ids); none when they cannot be read.
void DeleteSubscriptions(const TicketTableRecord& row);
// Deletes the queue entry's content rows and their files inside the
// connector's own folders, and its job folder; a row that cannot be deleted
// is logged and skipped. False when the rows could not be read.
bool DeleteContent(const std::wstring& queueEntryId);
} // namespace JobRemoval
