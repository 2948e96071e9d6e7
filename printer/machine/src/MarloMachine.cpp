// The machine object's life, login, connection check and the operations
// that do nothing for this printer.

#include "MarloMachine.h"

#include "IDeviceEventReceiver.h"
#include "IJobEventReceiver.h"
#include "Logger.h"
#include "QvAdapterManager.h"
#include "StringUtils.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace
{
// Serialises building and destroying the machine object; counts its shares.
std::mutex g_instanceMutex;
size_t g_shares = 0;

std::wstring WorkingDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? StringUtils::wstringFromstring(path) : std::wstring();
}
} // namespace

CMarloMachine* CMarloMachine::m_marloMachineInstance = nullptr;
CMarloMachine::InkMediaMap CMarloMachine::m_JobId_InkMediaData;
CMarloMachine::LayoutMap CMarloMachine::m_JobId_LayoutJobInfo;
std::atomic<bool> CMarloMachine::s_lastConnectionState{false};

std::shared_ptr<CMarloMachine> CMarloMachine::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_marloMachineInstance == nullptr)
        m_marloMachineInstance = new CMarloMachine(nullptr);
    ++g_shares;
    return std::shared_ptr<CMarloMachine>(m_marloMachineInstance, [](CMarloMachine*) { ReleaseShare(); });
}

void CMarloMachine::ReleaseShare()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (--g_shares == 0)
        delete m_marloMachineInstance;
}

CMarloMachine::CMarloMachine(const wchar_t*) : m_logger(Logger::Initialise())
{
    const std::wstring folder = WorkingDirectory();
    m_jobMapFilePath = folder + L"/PrintBridgeData.xml";
    m_mediaMapFilePath = folder + L"/PrintBridgeMediaData.xml";
    FillDataInMap();
    FillDataInMediaMap();
}

CMarloMachine::~CMarloMachine()
{
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_JobId_InkMediaData.clear();
        m_JobId_LayoutJobInfo.clear();
        m_jobMap.clear();
    }
    m_marloMachineInstance = nullptr;
    CQvAdapterManager::DeleteInstance();
}

std::wstring CMarloMachine::DeviceId() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_deviceId;
}

PrinterDefaults CMarloMachine::GetPrinterDefaults() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_printerDefaults;
}

bool CMarloMachine::Login(std::wstring&, std::wstring&, std::list<std::wstring>& deviceIds)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_deviceId = deviceIds.empty() ? std::wstring() : deviceIds.front();
    }
    CQvAdapterManager* manager = CQvAdapterManager::GetInstance();
    const bool loggedIn = manager->Login();
    if (loggedIn && manager->SetDevCapsData())
    {
        DeviceCapabilityData caps;
        manager->GetDevCapsData(caps);
        GetPrinterDefaults(caps);
    }
    return loggedIn;
}

bool CMarloMachine::IsConnectionValid()
{
    CQvAdapterManager* manager = CQvAdapterManager::GetInstance();
    bool state = manager->Login();
    if (s_lastConnectionState.exchange(state) == state)
        return state;

    auto* data = new EventData;
    data->deviceId = DeviceId();
    if (!manager->SetDevCapsData() || !DescribeDevice(*data))
    {
        state = false;
        s_lastConnectionState = false;
        data->devCaps = GetDefaultDevCaps();
    }
    data->hasDevCaps = true;
    DeliverDeviceEvent(data);
    return state;
}

bool CMarloMachine::DescribeDevice(EventData& data)
{
    DeviceCapabilityData caps;
    CQvAdapterManager::GetInstance()->GetDevCapsData(caps);
    GetPrinterDefaults(caps);
    data.printerState = caps.m_printerState;
    std::wstring text;
    const bool built = GetDevCapsString(caps, text, data.deviceId);
    data.devCaps = text;
    return built;
}

std::wstring CMarloMachine::GetDefaultDevCaps()
{
    return L"<DeviceInfo> </DeviceInfo>";
}

int64_t CMarloMachine::RegisterForJobEvents(IJobEventReceiver* receiver)
{
    m_jobEventReceiver = receiver;
    return 0;
}

int64_t CMarloMachine::RegisterForDeviceEvents(IDeviceEventReceiver* receiver)
{
    m_deviceEventReceiver = receiver;
    return 0;
}

void CMarloMachine::DeliverJobEvent(EventData* data)
{
    if (IJobEventReceiver* receiver = m_jobEventReceiver.load())
        receiver->OnJobEvent(data);
    else
        delete data;
}

void CMarloMachine::DeliverDeviceEvent(EventData* data)
{
    if (IDeviceEventReceiver* receiver = m_deviceEventReceiver.load())
        receiver->OnDeviceEvent(data);
    else
        delete data;
}

void CMarloMachine::Logout()
{
}

void CMarloMachine::DeleteJob(std::wstring&)
{
}

void CMarloMachine::HoldJob(std::wstring&)
{
}

void CMarloMachine::ResumeJob(std::wstring&)
{
}

void CMarloMachine::SuspendJob(std::wstring&)
{
}

void CMarloMachine::AbortJob(std::wstring&)
{
}

void CMarloMachine::DoAction(std::wstring&, int)
{
}

void CMarloMachine::AddRun(std::wstring&, std::wstring&, std::wstring)
{
}

void CMarloMachine::RemoveRun(std::wstring&, std::wstring&)
{
}

bool CMarloMachine::IsServerReady()
{
    return true;
}

std::wstring CMarloMachine::GetQueueEntryId(int)
{
    return L"1";
}

bool CMarloMachine::GetJobStatus(std::wstring&, int&, std::wstring&)
{
    return true;
}

IDeviceJob* CMarloMachine::GetMachineJob(std::wstring&)
{
    return nullptr;
}

bool CMarloMachine::HasJob(const std::wstring& queueEntryId)
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    return std::any_of(m_jobMap.begin(), m_jobMap.end(),
                       [&](const auto& job) { return job.second->m_queueEntryId == queueEntryId; });
}
