#pragma once

#include "TableRecords.h"

#include <string>

// What an entry whose work failed gets in its row: it ends Aborted, its
// status message saying why (the ticket controller then notes the reason in
// its JDF and returns it).
void SetFailure(TicketTableRecord& change, const std::wstring& reason);

// Writes the failure into the entry's row in one transaction; false when
// it could not be written.
bool MarkEntryFailed(const std::wstring& queueEntryId, const std::wstring& reason);

// Whether the row's status message is the reason of such a failure.
bool EndedOnFailure(const TicketTableRecord& row);
