#pragma once

// The ids of subscription rows that a StopPersistentChannel removed, kept in
// this process so that signals made for them before the stop are not
// posted after it, while a row removed with its job still gets the signal
// made before. An id given to a new row is forgotten. Holds the newest
// stops only (far more than a lane ever waits behind). Thread-safe.
namespace StoppedSubscriptions
{
void Note(int id);
void Forget(int id);
bool WasStopped(int id);
} // namespace StoppedSubscriptions
