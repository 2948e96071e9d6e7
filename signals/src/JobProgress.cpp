/*
 * Keeps the percentage reported for a queue entry from falling: the highest one seen is remembered
 * per entry, under a mutex, and a lower or unknown one is raised to it.
 */
#include "JobProgress.h"

#include "DeviceJobEventInfo.h"
#include "TableRecords.h"
#include "TicketTaskTexts.h"

namespace
{
bool EntryEnded(const TicketTableRecord& ticket, const CDeviceJobEventInfo& info)
{
    return info.bJobEnded || ticket.m_state == TicketTask::State_Completed ||
           ticket.m_state == TicketTask::State_Aborted;
}
} // namespace

void CJobProgress::Apply(const TicketTableRecord& ticket, CDeviceJobEventInfo& info)
{
    const std::wstring& queueEntryId = ticket.m_queueEntryId;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_highest.find(queueEntryId);
    if (found != m_highest.end() && found->second > info.nPercentComplete)
        info.nPercentComplete = found->second;
    // Forgotten only after the raise above: with 60 kept, an ended entry's 40 still goes out as
    // 60, and nothing stays in the map.
    if (EntryEnded(ticket, info))
        m_highest.erase(queueEntryId);
    else if (info.nPercentComplete >= 0)
        m_highest[queueEntryId] = info.nPercentComplete;
}

size_t CJobProgress::KeptEntries()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_highest.size();
}
