#include "StatusSignalGeneratorThread.h"

#include "ConnectorDevice.h"
#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"
#include "Logger.h"
#include "StatusSignalMaker.h"

namespace
{
// Requests of different queue entries are served side by side on this
// many threads.
const size_t GENERATOR_THREADS = 4;
// The lane of the device requests; no queue entry id is empty.
const wchar_t* const DEVICE_LANE = L"";

IStatusSubDataProvider* Subscriptions()
{
    return CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
}
} // namespace

SStatusSignalRecord::SStatusSignalRecord(TicketTableRecord* ticket, StatusSignalRecordType type,
                                         CDeviceJobEventInfo* info)
    : m_eType(type), m_TicketRecord(*ticket)
{
    if (type == StatusSignalRecord_ReturnQueueEntry)
        return;
    Subscriptions()->GetJobSignalRecords(CONNECTOR_DEVICE_ID, GLOBAL_SUBSCRIPTION_ID, *ticket, m_vSubscriptions);
    if (info)
    {
        m_pEventInfo = std::make_unique<CDeviceJobEventInfo>();
        m_pEventInfo->AssignWhole(*info);
    }
}

SStatusSignalRecord::SStatusSignalRecord(DeviceTableRecord* device)
    : m_eType(StatusSignalRecord_Device), m_DeviceRecord(*device)
{
    Subscriptions()->GetGlobalSubscriptionRecords(CONNECTOR_DEVICE_ID, GLOBAL_SUBSCRIPTION_ID, m_vSubscriptions, true,
                                                  L"");
}

CStatusSignalGeneratorThread::CStatusSignalGeneratorThread(IStatusSignalSender* jobSender,
                                                           IStatusSignalSender* deviceSender, CJobProgress* progress)
    : m_pJobSender(jobSender)
    , m_pDeviceSender(deviceSender)
    , m_jobProgress(progress ? *progress : m_ownProgress)
    , m_logger(Logger::Initialise())
    , m_lanes(GENERATOR_THREADS,
              L"Exception caught in CStatusSignalGeneratorThread::ProcessTask(), the request is dropped")
{
}

CStatusSignalGeneratorThread::~CStatusSignalGeneratorThread() = default;

bool CStatusSignalGeneratorThread::Init()
{
    return true;
}

bool CStatusSignalGeneratorThread::Startup()
{
    return m_lanes.Start();
}

int CStatusSignalGeneratorThread::GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info)
{
    if (!ticket)
        return -1;
    // A row that was not read has no keys: its lookup would reach every
    // subscriber of every job.
    if (ticket->m_queueEntryId.empty())
    {
        m_logger->Log(3, L"%s", L"CStatusSignalGeneratorThread: a ticket signal without its entry's row, nothing is signalled");
        return -1;
    }
    return Queue(ticket->m_queueEntryId,
                 std::make_unique<SStatusSignalRecord>(ticket, SStatusSignalRecord::StatusSignalRecord_Ticket, info),
                 L"Inside CStatusSignalGeneratorThread::GenerateTicketStatusSignal().");
}

int CStatusSignalGeneratorThread::GenerateDeviceStatusSignal(DeviceTableRecord* device)
{
    if (!device)
        return -1;
    return Queue(DEVICE_LANE, std::make_unique<SStatusSignalRecord>(device),
                 L"Inside CStatusSignalGeneratorThread::GenerateDeviceStatusSignal().");
}

int CStatusSignalGeneratorThread::GenerateReuturnQueueEntry(TicketTableRecord* ticket)
{
    if (!ticket)
        return -1;
    return Queue(ticket->m_queueEntryId,
                 std::make_unique<SStatusSignalRecord>(ticket, SStatusSignalRecord::StatusSignalRecord_ReturnQueueEntry,
                                                       nullptr),
                 L"Inside CStatusSignalGeneratorThread::GenerateReuturnQueueEntry().");
}

int CStatusSignalGeneratorThread::Queue(const std::wstring& key, std::unique_ptr<SStatusSignalRecord> record,
                                        const wchar_t* trace)
{
    std::shared_ptr<SStatusSignalRecord> owned(std::move(record));
    m_lanes.Submit(key, [this, owned] { Serve(*owned); });
    m_logger->Log(5, L"%s", std::wstring(trace) + L"\nTask has been appended to queue");
    return 0;
}

bool CStatusSignalGeneratorThread::Shutdown()
{
    m_logger->Log(5, L"%s", L"Inside CStatusSignal Generator Thread::Shutdown()");
    m_lanes.Stop();
    m_logger->Log(5, L"%s", L"Exiting CStatusSignal Generator Thread::Shutdown()");
    return true;
}

void CStatusSignalGeneratorThread::Serve(SStatusSignalRecord& record)
{
    m_logger->Log(5, L"%s", L"Inside CStatusSignalGeneratorThread::ProcessTask() ");
    CStatusSignalMaker maker(m_logger);
    const bool device = record.m_eType == SStatusSignalRecord::StatusSignalRecord_Device;
    IStatusSignalSender* sender = device ? m_pDeviceSender : m_pJobSender;
    if (device)
        maker.Init(record.m_DeviceRecord);
    else
        maker.Init(record.m_TicketRecord);
    if (record.m_eType == SStatusSignalRecord::StatusSignalRecord_ReturnQueueEntry)
    {
        if (sender)
            sender->SendReturnQueueEntry(&record.m_TicketRecord);
    }
    else
    {
        if (record.m_pEventInfo)
            m_jobProgress.Apply(record.m_TicketRecord, *record.m_pEventInfo);
        for (auto subscription = record.m_vSubscriptions.rbegin(); subscription != record.m_vSubscriptions.rend();
             ++subscription)
        {
            StatusSubTableRecord row = *subscription;
            if (maker.MakeStatusSignal(&row, record.m_pEventInfo.get()) != 0)
            {
                m_logger->Log(5, L"%s", L"CStatusSignalGeneratorThread::ProcessTask(): May be exception caught ");
                continue;
            }
            row.m_lastSignal = maker.GetSignal();
            if (sender)
                sender->SendStatusSignal(&row);
        }
    }
    m_logger->Log(5, L"%s", L"Exiting CStatusSignalGeneratorThread::ProcessTask()");
}
