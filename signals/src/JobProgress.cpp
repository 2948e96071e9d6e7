#include "JobProgress.h"

#include "DeviceJobEventInfo.h"

void CJobProgress::Apply(const std::wstring& queueEntryId, CDeviceJobEventInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_highest.find(queueEntryId);
    if (found != m_highest.end() && found->second > info.nPercentComplete)
        info.nPercentComplete = found->second;
    if (info.bJobEnded)
        m_highest.erase(queueEntryId);
    else if (info.nPercentComplete >= 0)
        m_highest[queueEntryId] = info.nPercentComplete;
}
