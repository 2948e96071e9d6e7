#include "KeptJobEvents.h"

#include "DamagedFile.h"
#include "IJobEventDispatcher.h"
#include "Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

CKeptJobEvents::CKeptJobEvents(std::string path, size_t limit)
    : m_path(std::move(path)), m_limit(std::max<size_t>(limit, 1)), m_logger(Logger::Initialise())
{
}

void CKeptJobEvents::Load()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string error;
    if (!KeptJobEventFile::Load(m_path, m_events, &error))
        SetDamagedFileAsideLocked(error);
    m_count = m_events.size();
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
        return;
    }
    m_logger->Log(0, L"The kept job events in \"%s\" cannot be read; the file is set aside as \"%s\"", m_path,
                  aside);
    // What was read lasts across the next restart too.
    SaveLocked();
}

bool CKeptJobEvents::Holds(const std::wstring& queueEntryId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_events.begin(), m_events.end(),
                       [&](const SKeptJobEvent& event) { return event.record.strQueueEntryID == queueEntryId; });
}

void CKeptJobEvents::Keep(const SKeptJobEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        m_logger->Log(1, L"Job events wait for the job database from now on, applied in order once it answers (\"%s\")",
                      m_path);
    m_events.push_back(event);
    m_logger->Log(3, L"Job event %d of queue entry %s with status %d waits for the job database (%d waiting)", event.type,
                  event.record.strQueueEntryID, event.record.nDeviceJobStatus, static_cast<int>(m_events.size()));
    while (m_events.size() > m_limit)
        DropOneLocked();
    SaveLocked();
}

void CKeptJobEvents::DropOneLocked()
{
    // A job's end must not be lost to its progress.
    auto dropped = std::find_if(m_events.begin(), m_events.end(), [](const SKeptJobEvent& event) {
        return event.type == IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS;
    });
    if (dropped == m_events.end())
        dropped = m_events.begin();
    m_logger->Log(0, L"More than %d job events wait for the job database: event %d of queue entry %s with status %d "
                     L"is dropped and never applied",
                  static_cast<int>(m_limit), dropped->type, dropped->record.strQueueEntryID,
                  dropped->record.nDeviceJobStatus);
    m_events.erase(dropped);
}

void CKeptJobEvents::Retry(const std::function<bool(SKeptJobEvent&)>& apply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_events.empty())
    {
        SKeptJobEvent& event = m_events.front();
        const bool writtenBefore = event.rowWritten;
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
        if (!done)
        {
            if (event.rowWritten != writtenBefore)
                SaveLocked();
            return;
        }
        m_events.pop_front();
        SaveLocked();
        if (m_events.empty())
            m_logger->Log(1, L"%s", L"Every job event that waited for the job database is applied");
    }
}

CKeptJobEvents::~CKeptJobEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_unsaved)
        SaveLocked();
}

void CKeptJobEvents::SaveLocked()
{
    m_count = m_events.size();
    m_unsaved = !KeptJobEventFile::Save(m_path, m_events);
    if (m_unsaved)
        m_logger->Log(0, L"The job events waiting for the job database could not be saved in \"%s\"; %d are kept in "
                         L"memory and saved at the next change or when they are let go",
                      m_path, static_cast<int>(m_events.size()));
}
