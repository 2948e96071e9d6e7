// The machine object's life, login, connection check and the operations
// that do nothing for this printer.

#include "MarloMachine.h"

#include "IDeviceEventReceiver.h"
#include "IdMapFile.h"
#include "IJobEventReceiver.h"
#include "Logger.h"
#include "QvAdapterManager.h"
#include "SerialCalls.h"
#include "StringUtils.h"
#include "UnreceivedJobEvents.h"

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
CLinkReports CMarloMachine::s_linkReports;

// Hands out one share of the single object, building it at the first call. Each call makes a
// shared_ptr with its own control block, so g_shares counts calls, while copies of a returned
// pointer count as one. After two calls it is 2; it falls as each pointer's last copy goes, and at
// 0 the object is deleted.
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
    // Held through the delete, so a GetInstance on another thread waits and then finds the null
    // pointer the destructor left. The mutex is not recursive: constructor and destructor run
    // under it and must not call GetInstance or drop a share on this thread.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (--g_shares == 0)
        delete m_marloMachineInstance;
}

CMarloMachine::CMarloMachine(const wchar_t*) : m_logger(Logger::Initialise()), m_fileCalls(std::make_unique<CSerialCalls>())
{
    const std::wstring folder = WorkingDirectory();
    m_jobMapFile = CIdMapFile::JobMap(folder, m_logger);
    m_mediaMapFile = CIdMapFile::MediaMap(folder, m_logger);
    // The book gets the address of m_jobMapMutex as its guard, which its WriteThrough locks
    // itself. It is made before the delivery, which holds a reference to it.
    m_book = std::make_unique<CPrinterJobBook>(folder + L"/PrintBridgePrinting.xml", m_logger, &m_jobMapMutex);
    m_delivery = std::make_unique<CBookedDelivery>(*m_book, [this](EventData* data, bool device) {
        device ? DeliverDeviceEvent(data) : DeliverJobEvent(data);
    });
    m_endReceipts = CEndReceipts::Make([this](uint64_t number) { ConfirmEnd(number); });
    FillDataInMap();
    FillDataInMediaMap();
    HandOnUnconfirmedEnds();
}

CMarloMachine::~CMarloMachine()
{
    // The callbacks of the receipts and of the delivery capture this object, so both are dealt
    // with before the maps are cleared and the members go; the delivery also refers to the book.
    m_endReceipts->Close();
    m_delivery.reset();
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_jobMap.clear();
        m_waitingEvents.clear();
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
        // The id is kept whether or not the login succeeds; of several ids the first is taken, and
        // an empty list clears it.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_deviceId = deviceIds.empty() ? std::wstring() : deviceIds.front();
    }
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    const bool loggedIn = manager->Login();
    if (loggedIn && manager->SetDevCapsData())
    {
        DeviceCapabilityData caps;
        manager->GetDevCapsData(caps);
        GetPrinterDefaults(caps);
    }
    return loggedIn;
}

// Tests the link by logging in through the manager and sends device events only when the outcome
// differs from the last report, which is static and so outlives a machine object.
bool CMarloMachine::IsConnectionValid()
{
    if (m_loggedOut)
        return false;
    using Report = CLinkReports::Report;
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    const bool connected = manager->Login();
    const Report last = s_linkReports.Last();
    // UP_WITHOUT_CAPABILITIES equals neither side, so after such a report a connected printer is
    // asked for its capabilities again at the next check, until UP can be reported. With last DOWN
    // and no connection, the check ends here.
    if (last == (connected ? Report::UP : Report::DOWN))
        return connected;

    auto data = std::make_unique<EventData>();
    data->deviceId = DeviceId();
    const bool loaded = manager->SetDevCapsData();
    const bool described = loaded && DescribeDevice(*data);
    const Report report = !connected ? Report::DOWN : described ? Report::UP : Report::UP_WITHOUT_CAPABILITIES;
    // None when there are still no capabilities, or another check reported
    // the change first.
    const std::vector<std::wstring> devices = s_linkReports.Take(last, report, data->deviceId);
    for (size_t index = 0; index < devices.size(); ++index)
    {
        std::unique_ptr<EventData> told = index == 0 ? std::move(data) : std::make_unique<EventData>();
        if (index > 0)
        {
            told->deviceId = devices[index];
            if (loaded)
                DescribeDevice(*told);
        }
        if (!described)
            told->devCaps = GetDefaultDevCaps();
        told->hasDevCaps = true;
        told->linkLost = !connected;
        // The event now belongs to DeliverDeviceEvent, which deletes it when no receiver takes it.
        DeliverDeviceEvent(told.release());
    }
    return connected;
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
    RegisterForJobEvents(this, receiver);
    return 0;
}

int64_t CMarloMachine::RegisterForDeviceEvents(IDeviceEventReceiver* receiver)
{
    RegisterForDeviceEvents(this, receiver);
    return 0;
}

void CMarloMachine::RegisterForJobEvents(const void* owner, IJobEventReceiver* receiver)
{
    m_jobEventReceiver.Register(owner, receiver, UnreceivedJobEvents::HandTo);
}

void CMarloMachine::RegisterForDeviceEvents(const void* owner, IDeviceEventReceiver* receiver)
{
    m_deviceEventReceiver.Register(owner, receiver);
}

void CMarloMachine::DeliverJobEvent(EventData* data)
{
    // Either the receiver or KeepUnreceived takes over the event, so data must not be used after
    // this call.
    m_jobEventReceiver.Deliver([data](IJobEventReceiver& receiver) { receiver.OnJobEvent(data); },
                               [this, data] { KeepUnreceived(data); });
}

void CMarloMachine::KeepUnreceived(EventData* data)
{
    if (!m_loggedOut)
    {
        UnreceivedJobEvents::Keep(data);
        return;
    }
    // The stop unregistered the watchers: the book keeps what the event
    // changed, an entry's end unconfirmed for the next start, which hands it
    // on once.
    m_logger->Log(3, L"CMarloMachine: the connector stops, the printer event %d of printer job %d (queue entry %s) "
                     L"is kept in the printer job book for the next start",
                  data->eventType, static_cast<int>(data->queueUID), data->queueEntryID);
    delete data;
}

void CMarloMachine::DeliverDeviceEvent(EventData* data)
{
    // Unlike a job event, a device event without a receiver is dropped, not kept for later.
    if (!m_deviceEventReceiver.Deliver([data](IDeviceEventReceiver& receiver) { receiver.OnDeviceEvent(data); }))
        delete data;
}

// Stops the machine in a fixed order: the flag bars new imports, the loads under way end, the
// events that waited for them are released, and at last the deliveries are waited for. A second
// call returns at once, without waiting for the first.
void CMarloMachine::Logout()
{
    {
        // Waits for the events being taken.
        std::unique_lock<std::shared_mutex> intake(m_intakeMutex);
        // The flag changes with both mutexes held, so code that holds either one sees a steady
        // value. The intake mutex is taken first.
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        if (m_loggedOut)
            return;
        m_loggedOut = true;
    }
    {
        std::unique_lock<std::mutex> lock(m_jobMapMutex);
        if (m_loadsUnderWay > 0)
            m_logger->Log(3, L"CMarloMachine: the connector stops, no import starts; %d loads under way stop before "
                             L"their next file",
                          m_loadsUnderWay);
        // The wait gives up m_jobMapMutex while it sleeps, so that a load can take it to report
        // its end. With no load under way it returns at once.
        m_loadEnded.wait(lock, [this] { return m_loadsUnderWay == 0; });
    }
    m_logger->Log(3, L"%s", L"CMarloMachine: logged out for the stop, no import starts from now on; the printer's job "
                            L"events are still taken into the printer job book");
    // No import is under way: events that waited for one go on.
    ReleaseWaitingEvents();
    // Has to follow the release above, or the events freed there could still be on their way at
    // the return.
    m_delivery->WaitForAll();
    m_logger->Log(3, L"%s", L"CMarloMachine: every printer event taken was handed on");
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
    // Reports success but leaves both output arguments untouched, so a caller keeps the values it
    // passed in.
    return true;
}

IDeviceJob* CMarloMachine::GetMachineJob(std::wstring&)
{
    return nullptr;
}

// True when the book has no load of the entry under way and jobs of it are known. The book's
// lookup does no locking of its own, so the lock covers both questions.
bool CMarloMachine::HasJob(const std::wstring& queueEntryId)
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    // Not a load cut short: the printer holds only some of its files.
    return !m_book->Loading(queueEntryId) && !JobsOfEntryLocked(queueEntryId).empty();
}
