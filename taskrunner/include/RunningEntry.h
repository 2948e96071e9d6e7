#pragma once

#include <string>

// Whether an entry in this state may still be worked on: not removed,
// completed or aborted.
bool IsEntryOpen(int state);

// Marks the entry running now that the printer holds its job, unless it
// was closed meanwhile: the printer's events may have finished, aborted or
// removed it first, and that state stays. False when nothing was written.
bool MarkEntryRunning(const std::wstring& queueEntryId);

// Marks the entry waiting for its print server (PendingReturn, with the
// offline text as its status message), unless it was closed meanwhile.
// False when nothing was written.
bool MarkEntryWaitingForServer(const std::wstring& queueEntryId);
