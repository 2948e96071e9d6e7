/*
 * Holds a print server's job events in a map ordered by number until the job database takes them,
 * and mirrors that map in a journal file. Load comes first, since it takes the next number from
 * the file. Keep adds an event and appends it; Retry walks the map upward, hands copies to a
 * callback and removes what is done. Both write through RecordLocked, which picks a cheap append
 * or a whole save. Methods ending in Locked expect the caller to hold m_mutex.
 */
#include "KeptJobEvents.h"

#include "DamagedFile.h"
#include "IJobEventDispatcher.h"
#include "Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{
// The file is compacted once it holds this many more spent records than
// events, so that its size, and a load's time, follow the events waiting.
const size_t SPENT_RECORDS_SLACK = 256;
// A round flushes the marks of the events it applied at least this often.
const size_t MARKS_PER_FLUSH = 64;

bool IsProgress(const SKeptJobEvent& event)
{
    return event.type == IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS;
}
} // namespace

// A limit of 0 is raised to 1, so the drop loop in Keep ends with one event still in the map.
CKeptJobEvents::CKeptJobEvents(std::string path, size_t limit)
    : m_path(std::move(path)), m_limit(std::max<size_t>(limit, 1)), m_logger(Logger::Initialise())
{
}

void CKeptJobEvents::Load()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string error;
    const bool whole = KeptJobEventFile::Load(m_path, m_events, &error);
    m_progress.clear();
    {
        std::lock_guard<std::mutex> counts(m_entriesMutex);
        m_entries.clear();
        for (const auto& [seq, event] : m_events)
        {
            if (IsProgress(event))
                m_progress.insert(seq);
            ++m_entries[event.record.strQueueEntryID];
        }
    }
    // Map order is the order of applying, so new numbers go on after the highest one waiting: 7
    // and 9 make the next one 10.
    m_nextSeq = m_events.empty() ? 1 : m_events.rbegin()->first + 1;
    m_count = m_events.size();
    if (!whole)
        SetDamagedFileAsideLocked(error);
    else if (access(m_path.c_str(), F_OK) == 0)
        SaveLocked();
    if (!m_events.empty())
        m_logger->Log(1, L"%d job events of an earlier run wait for the job database (\"%s\")",
                      static_cast<int>(m_events.size()), m_path);
}

void CKeptJobEvents::SetDamagedFileAsideLocked(const std::string& error)
{
    m_logger->Log(0, L"The kept job events in \"%s\" do not read whole (%s): the %d events before the damage are "
                     L"kept",
                  m_path, error, static_cast<int>(m_events.size()));
    std::string aside;
    if (!MoveToFreeName(m_path, m_path + ".unreadable", aside))
    {
        m_logger->Log(0, L"The kept job events in \"%s\" cannot be set aside (%s); the file is replaced at the next "
                         L"change",
                      m_path, std::strerror(errno));
        // Makes the next record a whole save, since an append would land behind the damage.
        m_unsaved = true;
        return;
    }
    m_logger->Log(0, L"The kept job events in \"%s\" cannot be read; the file is set aside as \"%s\"", m_path,
                  aside);
    // What was read lasts across the next restart too.
    SaveLocked();
}

bool CKeptJobEvents::Holds(const std::wstring& queueEntryId) const
{
    std::lock_guard<std::mutex> counts(m_entriesMutex);
    return m_entries.count(queueEntryId) > 0;
}

bool CKeptJobEvents::Keep(const SKeptJobEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        m_logger->Log(1, L"Job events wait for the job database from now on, applied in order once it answers (\"%s\")",
                      m_path);
    const uint64_t seq = m_nextSeq++;
    // The map comes before the file, because RecordLocked may choose a whole save, which writes
    // m_events.
    m_events.emplace(seq, event);
    if (IsProgress(event))
        m_progress.insert(seq);
    {
        std::lock_guard<std::mutex> counts(m_entriesMutex);
        ++m_entries[event.record.strQueueEntryID];
    }
    m_logger->Log(3, L"Job event %d of queue entry %s with status %d waits for the job database (%d waiting)", event.type,
                  event.record.strQueueEntryID, event.record.nDeviceJobStatus, static_cast<int>(m_events.size()));
    RecordLocked([&] { return KeptJobEventFile::AppendEvent(m_path, seq, event); });
    // The event just kept can be the one dropped: with a limit of 2 and two events of other types
    // waiting, a new progress event is the sole number in m_progress, so it goes and Keep answers
    // false.
    while (m_events.size() > m_limit)
        DropOneLocked();
    FlushLocked();
    m_count = m_events.size();
    return !m_unsaved && m_events.count(seq) > 0;
}

void CKeptJobEvents::DropOneLocked()
{
    // A job's end must not be lost to its progress.
    const auto dropped = m_progress.empty() ? m_events.begin() : m_events.find(*m_progress.begin());
    m_logger->Log(0, L"More than %d job events wait for the job database: event %d of queue entry %s with status %d "
                     L"is dropped and never applied",
                  static_cast<int>(m_limit), dropped->second.type, dropped->second.record.strQueueEntryID,
                  dropped->second.record.nDeviceJobStatus);
    RemoveLocked(dropped);
}

// The number and the queue entry are copied out first, as the erase ends the iterator. Erasing
// before recording keeps the event out of a whole save. Its count in m_entries stays up until
// FlushLocked lowers it.
void CKeptJobEvents::RemoveLocked(Events::iterator event)
{
    const uint64_t seq = event->first;
    m_unflushed.push_back(event->second.record.strQueueEntryID);
    m_progress.erase(seq);
    m_events.erase(event);
    ++m_spentRecords;
    m_count = m_events.size();
    RecordLocked([&] { return KeptJobEventFile::AppendApplied(m_path, seq); });
}

void CKeptJobEvents::FlushLocked()
{
    if (m_unflushed.empty())
        return;
    if (!m_unsaved && !KeptJobEventFile::Flush(m_path))
        SaveLocked();
    // Only now may a later event of the entry be applied at once: the
    // event is never read again.
    {
        std::lock_guard<std::mutex> counts(m_entriesMutex);
        // An entry is listed once per removed event, so two removed events of Q7 lower its count
        // by 2.
        for (const std::wstring& queueEntryId : m_unflushed)
        {
            const auto entry = m_entries.find(queueEntryId);
            if (entry != m_entries.end() && --entry->second == 0)
                m_entries.erase(entry);
        }
    }
    m_unflushed.clear();
}

// Copies the event out so that Retry can apply it without m_mutex. Gaps in the numbers are
// skipped: from 5, with 4 and 8 waiting, it finds 8.
bool CKeptJobEvents::NextFrom(uint64_t seq, uint64_t& found, SKeptJobEvent& event) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto next = m_events.lower_bound(seq);
    if (next == m_events.end())
        return false;
    found = next->first;
    event = next->second;
    return true;
}

void CKeptJobEvents::Retry(const std::function<bool(SKeptJobEvent&)>& apply)
{
    if (m_retrying.exchange(true))
        return;
    uint64_t seq = 0;
    SKeptJobEvent event;
    while (NextFrom(seq, seq, event))
    {
        const bool writtenBefore = event.rowWritten;
        // Stays true when apply throws, so that event is removed below like an applied one and
        // does not hold up those behind it.
        bool done = true;
        try
        {
            done = apply(event);
        }
        catch (...)
        {
            m_logger->Log(0, L"Job event %d of queue entry %s ended in an exception when applied again; it is dropped",
                          event.type, event.record.strQueueEntryID);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up again because m_mutex was free during apply and Keep may have dropped the
        // event.
        const auto kept = m_events.find(seq);
        // Dropped meanwhile for the limit: gone already.
        if (kept == m_events.end())
        {
            ++seq;
            continue;
        }
        if (!done)
        {
            // Recorded just when the flag turned true in this call, so repeated failures of the
            // same event add no further records.
            if (event.rowWritten && !writtenBefore)
            {
                kept->second.rowWritten = true;
                RecordLocked([&] { return KeptJobEventFile::AppendRowWritten(m_path, seq); });
            }
            break;
        }
        RemoveLocked(kept);
        // With 150 events applied and no Keep in between, flushes come after 64 and 128, and the
        // one after the loop covers the last 22.
        if (m_unflushed.size() >= MARKS_PER_FLUSH)
            FlushLocked();
        ++seq;
        if (m_events.empty())
            m_logger->Log(1, L"%s", L"Every job event that waited for the job database is applied");
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FlushLocked();
    }
    m_retrying = false;
}

CKeptJobEvents::~CKeptJobEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flush comes first because it may itself fall back to a save that fails, which the check
    // below then tries once more.
    FlushLocked();
    if (m_unsaved)
        SaveLocked();
}

void CKeptJobEvents::RecordLocked(const std::function<bool()>& append)
{
    // An append adds one change and relies on the file holding the earlier ones, so after a failed
    // write the map is saved whole. With 10 events waiting, compaction comes at the 267th spent
    // record (267 > 10 + 256).
    if (m_unsaved || m_spentRecords > m_events.size() + SPENT_RECORDS_SLACK || m_events.empty())
    {
        SaveLocked();
        return;
    }
    if (!append())
        SaveLocked();
}

void CKeptJobEvents::SaveLocked()
{
    m_count = m_events.size();
    m_unsaved = !KeptJobEventFile::Save(m_path, m_events);
    if (m_unsaved)
    {
        m_logger->Log(0, L"The job events waiting for the job database could not be saved in \"%s\"; %d are kept in "
                         L"memory and saved at the next change or when they are let go",
                      m_path, static_cast<int>(m_events.size()));
        return;
    }
    m_spentRecords = 0;
}
