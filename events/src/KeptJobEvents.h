#pragma once

#include "KeptJobEventFile.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class Logger;

// The job events of one print server that wait for the job database, in
// the order they are to be applied, kept in a file so that they outlast a
// stop or a crash. Safe from any thread: a round of Retry holds the others
// off until it ends.
class CKeptJobEvents
{
public:
    // At most limit events are kept. Beyond it the oldest printing progress
    // event is dropped (the job's later events outdate it), or the oldest
    // event when no progress event waits; a level-0 line says so.
    CKeptJobEvents(std::string path, size_t limit);
    // Saves the events once more when their last save failed.
    ~CKeptJobEvents();
    CKeptJobEvents(const CKeptJobEvents&) = delete;
    CKeptJobEvents& operator=(const CKeptJobEvents&) = delete;

    // Takes up the events of the file left by an earlier watcher or run. A
    // file that cannot be read whole gives the events before the damage; it
    // is set aside as "<file>.unreadable" (or ".unreadable.1", ... never
    // replacing an earlier one; level 0) and what was read is saved.
    void Load();
    size_t Count() const { return m_count; }
    // Whether an event of the queue entry waits: a later one must wait
    // behind it.
    bool Holds(const std::wstring& queueEntryId) const;
    // Appends the event and saves the file.
    void Keep(const SKeptJobEvent& event);
    // Hands the events to apply in order, each saved as done once apply
    // answers true; the first it answers false for stays first (with what
    // apply changed in it) and ends the round.
    void Retry(const std::function<bool(SKeptJobEvent&)>& apply);

private:
    void SaveLocked();
    void DropOneLocked();
    void SetDamagedFileAsideLocked(const std::string& error);

    std::string m_path;
    size_t m_limit;
    mutable std::mutex m_mutex;
    std::deque<SKeptJobEvent> m_events;
    // The file misses the events as they are: their last save failed.
    bool m_unsaved = false;
    std::atomic<size_t> m_count{0};
    Logger* m_logger;
};
