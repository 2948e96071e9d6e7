#pragma once

#include "KeptJobEventFile.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class Logger;

// The job events of one print server that wait for the job database, in
// the order they are to be applied, kept in a file so that they outlast a
// stop or a crash. Safe from any thread; its lock is held for the lists
// and the file's records alone, never while an event is applied, and
// asking whether an entry is held takes only a lock of the counts of its
// own, so it waits neither for the job database nor for the disk.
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

    // Takes up the events of the file left by an earlier watcher or run and
    // saves them compacted. A file that cannot be read whole gives the
    // events before the damage; it is set aside as "<file>.unreadable" (or
    // ".unreadable.1", ... never replacing an earlier one; level 0) and what
    // was read is saved.
    void Load();
    size_t Count() const { return m_count; }
    // Whether an event of the queue entry waits (also while it is being
    // applied again): a later one must wait behind it.
    bool Holds(const std::wstring& queueEntryId) const;
    // Appends the event to the file, at a cost that does not grow with the
    // events kept; whether the file holds it (false when the write failed or
    // the limit dropped it).
    bool Keep(const SKeptJobEvent& event);
    // Hands the events to apply in order, each marked done in the file once
    // apply answers true; the first it answers false for stays first (with
    // what apply changed in it) and ends the round. Events kept meanwhile
    // join the round; a round asked for while one runs does nothing. The
    // marks are flushed to the disk every 64 events and at the round's end
    // (or with a record flushed meanwhile); until its mark is flushed an
    // applied event's entry is still held.
    void Retry(const std::function<bool(SKeptJobEvent&)>& apply);

private:
    using Events = KeptJobEventFile::KeptEvents;

    // The next event from seq on, copied; false when none.
    bool NextFrom(uint64_t seq, uint64_t& found, SKeptJobEvent& event) const;
    // Takes the event out of the lists and marks it applied in the file;
    // its entry is let go once the mark is flushed.
    void RemoveLocked(Events::iterator event);
    // Flushes the marks appended since the last flush and lets their
    // entries go.
    void FlushLocked();
    void DropOneLocked();
    // Saves the events whole, compacting the file.
    void SaveLocked();
    // Runs the append, or saves whole when it failed or an earlier write
    // did; compacts once the applied records outnumber the events.
    void RecordLocked(const std::function<bool()>& append);
    void SetDamagedFileAsideLocked(const std::string& error);

    std::string m_path;
    size_t m_limit;
    mutable std::mutex m_mutex;
    Events m_events;
    // The numbers of the printing progress events, the first dropped.
    std::set<uint64_t> m_progress;
    // How many events wait per queue entry, under m_entriesMutex (taken
    // inside m_mutex, never the other way round).
    mutable std::mutex m_entriesMutex;
    std::map<std::wstring, size_t> m_entries;
    // The queue entries of the events marked applied since the last flush.
    std::vector<std::wstring> m_unflushed;
    uint64_t m_nextSeq = 1;
    // Records of the file that stand for no waiting event any more.
    size_t m_spentRecords = 0;
    // The file misses the events as they are: their last write failed.
    bool m_unsaved = false;
    std::atomic<size_t> m_count{0};
    std::atomic<bool> m_retrying{false};
    Logger* m_logger;
};
