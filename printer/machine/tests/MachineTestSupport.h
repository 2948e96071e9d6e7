#pragma once

// What the machine object's tests share: a working directory of the test's
// own (the machine keeps its id-map files there), receivers that keep what
// reaches them, and id-map files written by hand.

#include "EventData.h"
#include "IDeviceEventReceiver.h"
#include "IJobEventReceiver.h"
#include "ScratchFolder.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace MachineTest
{
// Makes a scratch folder the working directory while it lives. Job events
// the test left waiting for a receiver go with it, so that they never reach
// a later test's receivers.
class CWorkingFolder
{
public:
    CWorkingFolder() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_folder.Path()); }
    ~CWorkingFolder();
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

    std::filesystem::path File(const std::string& name) const { return m_folder.Path() / name; }

private:
    std::filesystem::path m_previous;
    CScratchFolder m_folder;
};

// Keeps every record handed to it, and deletes them at the end. A job
// event's receipt is told at once, as the event monitor tells it once the
// event was applied, unless the test says otherwise (settle).
class CRecordingReceivers : public IJobEventReceiver, public IDeviceEventReceiver
{
public:
    int OnJobEvent(IDeviceJobEvent* event) override
    {
        EventData* data = AsEventData(event);
        if (settle && data->receipt)
            data->receipt->Settled();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobEvents.emplace_back(data);
        return 0;
    }
    int OnDeviceEvent(IDeviceEvent* event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceEvents.emplace_back(AsEventData(event));
        return 0;
    }

    size_t JobEvents() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobEvents.size();
    }
    size_t DeviceEvents() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deviceEvents.size();
    }
    // The record of each kind that came i-th.
    const EventData* JobEvent(size_t i) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobEvents.at(i).get();
    }
    const EventData* DeviceEvent(size_t i) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deviceEvents.at(i).get();
    }
    // The last record of each kind; null when none came.
    const EventData* LastJobEvent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobEvents.empty() ? nullptr : m_jobEvents.back().get();
    }
    const EventData* LastDeviceEvent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deviceEvents.empty() ? nullptr : m_deviceEvents.back().get();
    }

    std::atomic<bool> settle{true};

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<EventData>> m_jobEvents;
    std::vector<std::unique_ptr<EventData>> m_deviceEvents;
};

// An id-map file of the ticket file format with the two arrays as given.
void WriteIdMapFile(const std::filesystem::path& file, const char* textGroup, const char* textName,
                    const std::vector<std::string>& texts, const char* idGroup, const char* idName,
                    const std::vector<int>& ids);
inline void WriteJobMapFile(const std::filesystem::path& folder, const std::vector<std::string>& queueEntries,
                            const std::vector<int>& jobIds)
{
    WriteIdMapFile(folder / "PrintBridgeData.xml", "QueueEntry", "Id", queueEntries, "Job", "Id", jobIds);
}
inline void WriteMediaMapFile(const std::filesystem::path& folder, const std::vector<std::string>& products,
                              const std::vector<int>& mediaIds)
{
    WriteIdMapFile(folder / "PrintBridgeMediaData.xml", "Product", "Id", products, "Media", "Id", mediaIds);
}

std::string ReadFile(const std::filesystem::path& file);

// The download folder of the tests against the job-server double.
std::filesystem::path DownloadFolder();

// Seconds since 1970 of a local date and time.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);
} // namespace MachineTest
