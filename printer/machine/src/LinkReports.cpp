/*
 * Keeps the last link report under a mutex and works out which devices are to hear a new one; a
 * caller whose seen report is no longer the last gets an empty list.
 */
#include "LinkReports.h"

#include <algorithm>

CLinkReports::Report CLinkReports::Last() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

std::vector<std::wstring> CLinkReports::Take(Report seen, Report report, const std::wstring& deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (report == seen || m_last != seen)
        return {};
    m_last = report;
    std::vector<std::wstring> devices{deviceId};
    for (const std::wstring& told : m_toldLinkLost)
    {
        if (told != deviceId)
            devices.push_back(told);
    }
    // UP reaches all the devices told of the loss, so none stays noted.
    if (report == Report::UP)
        m_toldLinkLost.clear();
    else if (report == Report::DOWN && !deviceId.empty() &&
             std::find(m_toldLinkLost.begin(), m_toldLinkLost.end(), deviceId) == m_toldLinkLost.end())
        m_toldLinkLost.push_back(deviceId);
    return devices;
}
