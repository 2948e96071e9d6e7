#pragma once

#include <cstdint>
#include <list>
#include <string>

class IDeviceJob;
class IMachineResources;
class IJobEventReceiver;
class IDeviceEventReceiver;

// One printer behind one print server: login, connection state, job and
// resource loading, job commands and event registration. No operation lets
// an exception out.
class IMachine
{
public:
    // The type of a print server, its row's STYPE. The machine object
    // creator chooses the printer adapter by it.
    enum ServerType : int32_t
    {
        ServerType_Unknown = -1,
        ServerType_Marlo = 5 // the STYPE the connector writes for its own print server
    };

    virtual ~IMachine() = default;
    virtual bool Login(std::wstring& userName, std::wstring& password, std::list<std::wstring>& deviceIds) = 0;
    virtual void Logout() = 0;
    // percent -1: the download failed.
    virtual void UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring rtlFilePath) = 0;
    // Takes ownership of the job.
    virtual bool LoadJob(IDeviceJob* job, std::wstring& queueEntryId) = 0;
    // Deletes the resources object.
    virtual bool LoadResources(IMachineResources* resources, bool updateExisting, bool replaceAll) = 0;
    // The caller keeps the resources object.
    virtual bool DeleteResources(IMachineResources* resources) = 0;
    virtual bool LoadPreview(const std::wstring& previewPath, std::wstring& queueEntryId);
    virtual void DeleteJob(std::wstring& queueEntryId) = 0;
    virtual void HoldJob(std::wstring& queueEntryId) = 0;
    virtual void ResumeJob(std::wstring& queueEntryId) = 0;
    virtual void SuspendJob(std::wstring& queueEntryId) = 0;
    virtual void AbortJob(std::wstring& queueEntryId) = 0;
    virtual void DoAction(std::wstring& queueEntryId, int action) = 0;
    virtual void AddRun(std::wstring& first, std::wstring& second, std::wstring third) = 0;
    virtual void RemoveRun(std::wstring& first, std::wstring& second) = 0;
    // The receiver replaces an earlier one and stays in use until the
    // machine is deleted, another is registered or the caller registers
    // null, which clears only the caller's own registration; once that has
    // returned, the receiver is never called again.
    virtual int64_t RegisterForJobEvents(IJobEventReceiver* receiver) = 0;
    virtual int64_t RegisterForDeviceEvents(IDeviceEventReceiver* receiver) = 0;
    virtual bool IsServerReady() = 0;
    virtual bool IsConnectionValid() = 0;
    virtual std::wstring GetQueueEntryId(int deviceJobId) = 0;
    virtual bool GetJobStatus(std::wstring& queueEntryId, int& status, std::wstring& statusText) = 0;
    virtual IDeviceJob* GetMachineJob(std::wstring& queueEntryId) = 0;
    // Whether the printer holds a job of the queue entry: one it imported
    // (in this run or, through the job id map, an earlier one), that was
    // not removed since and whose load was not cut short.
    virtual bool HasJob(const std::wstring& queueEntryId) = 0;
};

inline bool IMachine::LoadPreview(const std::wstring&, std::wstring&)
{
    return false;
}
