#pragma once

// The one lock of the configuration store: every read, write, flush and
// reload of the store and every fill of a folder cache holds it. It is
// recursive because named settings and folders are built on the generic
// operations.

#include <mutex>

std::recursive_mutex& ConfigStoreMutex();

using ConfigStoreLock = std::lock_guard<std::recursive_mutex>;

// Counts the changes the store's settings may have seen (writes, reloads,
// opening and closing, flushes); raised under the lock, read without it.
unsigned long ConfigStoreChanges();
void NoteConfigStoreChange();

// A setting read on every request: each thread keeps what read (a
// callable) gave it last and reads again, under the lock, only after the
// store changed, so hot reads do not queue on the lock.
template <class Read>
auto KeptPerThread(Read read) -> decltype(read())
{
    thread_local struct
    {
        unsigned long m_nChanges = 0;
        decltype(read()) m_value{};
    } kept;
    if (kept.m_nChanges == 0 || kept.m_nChanges != ConfigStoreChanges())
    {
        ConfigStoreLock lock(ConfigStoreMutex());
        kept.m_value = read();
        kept.m_nChanges = ConfigStoreChanges();
    }
    return kept.m_value;
}
