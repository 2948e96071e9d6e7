#pragma once

// A printer for tests: a machine object that keeps what it is asked to do
// (imports with what the converter was given, download progress, job
// commands, media resources), the printer job and converter it works with.
// Safe from any thread.

#include "IDeviceJob.h"
#include "IJDFToJobConverter.h"
#include "IMachine.h"
#include "IMachineResources.h"
#include "JDFUtils.h"
#include "jdf/JDFNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What the converter was given for one job.
struct STaskConversion
{
    std::wstring queueEntryId;
    std::wstring senderId;
    bool bHeld = false;
    bool bContentCached = false;
    std::vector<std::pair<std::wstring, std::wstring>> contentFiles; // path, run id, in map order
    std::wstring previewPath;
};

class CTaskDeviceJob : public IDeviceJob
{
public:
    explicit CTaskDeviceJob(STaskConversion conversion, std::wstring deviceId)
        : m_conversion(std::move(conversion)), m_deviceId(std::move(deviceId))
    {
    }
    int GetJobAttributes(std::wstring&, std::wstring&) override { return 0; }
    int SetJobAttributes(std::wstring&, std::wstring&) override { return 0; }
    int GetDeviceJobId() override { return 0; }
    std::wstring GetDeviceId() override { return m_deviceId; }
    void SetDeviceId(std::wstring& deviceId) override { m_deviceId = deviceId; }

    STaskConversion m_conversion;
    std::wstring m_deviceId;
};

// Media resources as a converter makes them; counts the live ones.
class CTaskMachineResources : public IMachineResources
{
public:
    CTaskMachineResources() { ++Live(); }
    ~CTaskMachineResources() override { --Live(); }
    static std::atomic<int>& Live()
    {
        static std::atomic<int> live{0};
        return live;
    }
};

// Converts a node that holds a DigitalPrinting node; null for any other.
// Jobs get the device id it is given (empty by default).
class CTaskJobConverter : public IJDFToJobConverter
{
public:
    static std::wstring& DeviceId()
    {
        static std::wstring deviceId;
        return deviceId;
    }

    IDeviceJob* ConvertJDFToMachineJob(JDF::JDFNode& node, std::wstring queueEntryId, std::wstring senderId,
                                       bool isHeld, bool contentCached, ContentFileMap& contentFiles,
                                       std::wstring previewPath) override
    {
        CJDFUtils utils;
        JDF::JDFNode printing;
        if (utils.InitFromNode(node) != 0 || utils.FindDPNode(printing) != 0)
            return nullptr;
        STaskConversion conversion{queueEntryId, senderId, isHeld, contentCached, {}, previewPath};
        for (const auto& file : contentFiles)
            conversion.contentFiles.emplace_back(file.first.fileName.GetFullPath().ToStdWstring(), file.second);
        return new CTaskDeviceJob(std::move(conversion), DeviceId());
    }
    IMachineResources* ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams&) override
    {
        return new CTaskMachineResources;
    }
};

class CTaskMachine : public IMachine
{
public:
    struct SImport
    {
        std::wstring queueEntryId;
        std::wstring deviceId;
        STaskConversion conversion;
    };
    struct SProgress
    {
        std::wstring queueEntryId;
        int percent;
        std::wstring path;
    };
    struct SResources
    {
        std::wstring operation; // "Load" or "Delete"
        bool bUpdateExisting;
        bool bReplaceAll;
    };

    // Further imports are refused; asRefused, when given, is called as each
    // refusal is given (the job database going away then, say).
    void RefuseImports(std::function<void()> asRefused = nullptr)
    {
        m_asRefused = std::move(asRefused);
        m_refuseImports = true;
    }
    // An unreachable printer takes no import and its connection is not
    // valid, until it is reachable again.
    void SetReachable(bool reachable) { m_reachable = reachable; }
    // How often LoadJob was called.
    size_t LoadCalls() const { return m_loadCalls; }
    // What the printer's events do to an entry while it is handed over:
    // called with the queue entry id as the printer takes its job and as it
    // is told that a file of the job is downloaded (a job printed at once,
    // say).
    void WhileHandedOver(std::function<void(const std::wstring&)> events) { m_handedOver = std::move(events); }

    std::vector<SImport> Imports() const { return Copy(m_imports); }
    std::vector<SProgress> Progress() const { return Copy(m_progress); }
    // "HoldJob qe-1", in call order.
    std::vector<std::wstring> Commands() const { return Copy(m_commands); }
    std::vector<SResources> Resources() const { return Copy(m_resources); }
    size_t ImportCount(const std::wstring& queueEntryId) const
    {
        size_t count = 0;
        for (const SImport& import : Imports())
            count += import.queueEntryId == queueEntryId;
        return count;
    }

    bool Login(std::wstring&, std::wstring&, std::list<std::wstring>&) override { return true; }
    void Logout() override {}
    void UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring path) override
    {
        Add(m_progress, SProgress{queueEntryId, percent, path});
        if (percent == 100 && m_handedOver)
            m_handedOver(queueEntryId);
    }
    bool LoadJob(IDeviceJob* job, std::wstring& queueEntryId) override
    {
        const std::unique_ptr<IDeviceJob> owned(job);
        ++m_loadCalls;
        if (!m_reachable)
            return false;
        if (m_refuseImports)
        {
            if (m_asRefused)
                m_asRefused();
            return false;
        }
        auto* testJob = dynamic_cast<CTaskDeviceJob*>(job);
        Add(m_imports, SImport{queueEntryId, job->GetDeviceId(), testJob ? testJob->m_conversion : STaskConversion()});
        if (m_handedOver)
            m_handedOver(queueEntryId);
        return true;
    }
    bool LoadResources(IMachineResources* resources, bool updateExisting, bool replaceAll) override
    {
        delete resources;
        Add(m_resources, SResources{L"Load", updateExisting, replaceAll});
        return true;
    }
    bool DeleteResources(IMachineResources*) override
    {
        Add(m_resources, SResources{L"Delete", false, false});
        return true;
    }
    void DeleteJob(std::wstring& queueEntryId) override { Command(L"DeleteJob", queueEntryId); }
    void HoldJob(std::wstring& queueEntryId) override { Command(L"HoldJob", queueEntryId); }
    void ResumeJob(std::wstring& queueEntryId) override { Command(L"ResumeJob", queueEntryId); }
    void SuspendJob(std::wstring& queueEntryId) override { Command(L"SuspendJob", queueEntryId); }
    void AbortJob(std::wstring& queueEntryId) override { Command(L"AbortJob", queueEntryId); }
    void DoAction(std::wstring& queueEntryId, int action) override
    {
        Command(L"DoAction" + std::to_wstring(action), queueEntryId);
    }
    void AddRun(std::wstring&, std::wstring&, std::wstring) override {}
    void RemoveRun(std::wstring&, std::wstring&) override {}
    int64_t RegisterForJobEvents(IJobEventReceiver*) override { return 0; }
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver*) override { return 0; }
    bool IsServerReady() override { return true; }
    bool IsConnectionValid() override { return m_reachable; }
    std::wstring GetQueueEntryId(int) override { return std::wstring(); }
    bool GetJobStatus(std::wstring&, int&, std::wstring&) override { return false; }
    IDeviceJob* GetMachineJob(std::wstring&) override { return nullptr; }
    bool HasJob(const std::wstring& queueEntryId) override { return ImportCount(queueEntryId) > 0; }

private:
    template <typename T>
    void Add(std::vector<T>& list, T item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        list.push_back(std::move(item));
    }
    template <typename T>
    std::vector<T> Copy(const std::vector<T>& list) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return list;
    }
    void Command(const std::wstring& operation, const std::wstring& queueEntryId)
    {
        Add(m_commands, operation + L" " + queueEntryId);
    }

    mutable std::mutex m_mutex;
    std::atomic<bool> m_refuseImports{false};
    std::atomic<bool> m_reachable{true};
    std::atomic<size_t> m_loadCalls{0};
    std::function<void()> m_asRefused;
    std::function<void(const std::wstring&)> m_handedOver;
    std::vector<SImport> m_imports;
    std::vector<SProgress> m_progress;
    std::vector<std::wstring> m_commands;
    std::vector<SResources> m_resources;
};

// The adapter's converter factory, as the machine object creator finds it
// in the process: a test program that needs converters defines it
// (returning a new CTaskJobConverter) and exports it (ENABLE_EXPORTS).
IJDFToJobConverter* CreateJDFToMarloJobConverter();
