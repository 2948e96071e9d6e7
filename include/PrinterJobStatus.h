#pragma once

// The printer job status of a queue entry (its STATUS): the intake writes
// one of its own for a new entry; every other value the printer set.
namespace PrinterJobStatus
{
constexpr int NOT_SET = -1;
// A new entry, waiting; one submitted held.
constexpr int INTAKE_WAITING = 1;
constexpr int INTAKE_HELD = 10;

inline bool SetByPrinter(int status)
{
    return status != NOT_SET && status != INTAKE_WAITING && status != INTAKE_HELD;
}
} // namespace PrinterJobStatus
