#pragma once

// Why the last statement this thread sent to the job database failed.
namespace DatabaseFailure
{
// True when it failed for a reason that passes, so that the same write may
// well be taken later: the database was away or the connection was lost or
// killed, a lock wait timed out or a deadlock was broken, the database is
// read-only or full, or the statement was interrupted. False after a
// statement that ran, or one refused for what it says (a bad value, a
// column the table lacks), which would be refused again.
bool LastOnePasses();
} // namespace DatabaseFailure
