#pragma once

// What the connection checks of the process reported last, and the devices
// told that the link was lost since it was last reported up: they hear the
// link reports that follow until then, whatever device a later login names.
// Safe from any thread.

#include <mutex>
#include <string>
#include <vector>

class CLinkReports
{
public:
    enum class Report { DOWN, UP_WITHOUT_CAPABILITIES, UP };

    Report Last() const;
    // Takes report as the last one when seen still is and report differs
    // from it; the devices to tell then (deviceId first), none otherwise.
    std::vector<std::wstring> Take(Report seen, Report report, const std::wstring& deviceId);

private:
    mutable std::mutex m_mutex;
    Report m_last = Report::DOWN;
    std::vector<std::wstring> m_toldLinkLost;
};
