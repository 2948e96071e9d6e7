#pragma once

// The printer job status of a queue entry (its STATUS): the intake writes
// one of its own for a new entry; every other value the printer set. The
// numbers are those of JDF's node statuses.
namespace PrinterJobStatus
{
constexpr int NOT_SET = -1;
// A new entry, waiting; one submitted held.
constexpr int INTAKE_WAITING = 1;
constexpr int INTAKE_HELD = 10;
// The printer's endings.
constexpr int STOPPED_OR_FAILED = 4;
constexpr int CANCELED = 9;
constexpr int PRINTED = 11;
// The printer deleted the entry's only job.
constexpr int DELETED = 12;
// JDF's node status Aborted.
constexpr int NODE_ABORTED = 12;

inline bool SetByPrinter(int status)
{
    return status != NOT_SET && status != INTAKE_WAITING && status != INTAKE_HELD;
}

// The node status a job signal gives an entry: Aborted once the entry ended
// Aborted (also when its work failed before the printer said anything) or
// the printer stopped, failed or canceled its job; else the printer's.
inline int JobPhaseStatus(int status, bool entryAborted)
{
    return entryAborted || status == STOPPED_OR_FAILED || status == CANCELED ? NODE_ABORTED : status;
}
} // namespace PrinterJobStatus
