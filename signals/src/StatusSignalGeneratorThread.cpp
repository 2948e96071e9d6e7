/*
 * Takes requests for ticket signals, device signals and returned queue entries, and serves them
 * later on lane threads. A request copies its row and, for a signal, looks up the subscribers
 * during the caller's call, so it holds the subscriptions as they stood then. Queue hands it to a
 * lane by key, and Serve passes a returned entry straight to the job sender and the rest to the
 * signal makers, with the sender that fits. Shutdown stops the lanes ahead of the makers they
 * call.
 */
#include "StatusSignalGeneratorThread.h"

#include "ConnectorDevice.h"
#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"
#include "Logger.h"
#include "SignalMakers.h"
#include "StatusSignalMaker.h"

#include <algorithm>
#include <thread>

namespace
{
// Requests of different queue entries are served side by side on this
// many threads.
const size_t GENERATOR_THREADS = 4;
// The lane of the device requests; no queue entry id is empty.
const wchar_t* const DEVICE_LANE = L"";

// Threads that help make the signals of a request to many subscribers: one
// per further core, a few at most.
size_t MakingHelpers()
{
    // The clamp comes before the subtraction, so the result stays between 1 and 7: a count of 0
    // (unknown) becomes 2 and gives 1, 4 cores give 3, and 16 become 8 and give 7.
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8) - 1;
}

IStatusSubDataProvider* Subscriptions()
{
    return CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
}
} // namespace

SStatusSignalRecord::SStatusSignalRecord(TicketTableRecord* ticket, StatusSignalRecordType type,
                                         CDeviceJobEventInfo* info)
    : m_eType(type), m_TicketRecord(*ticket)
{
    // A returned entry is not made into signals, so its subscription list and event info stay
    // empty.
    if (type == StatusSignalRecord_ReturnQueueEntry)
        return;
    Subscriptions()->GetJobSignalRecords(CONNECTOR_DEVICE_ID, GLOBAL_SUBSCRIPTION_ID, *ticket, m_vSubscriptions);
    if (info)
    {
        // The request is served after the caller has gone on, so it keeps a record of its own
        // instead of the caller's pointer. Without info the pointer stays null and Serve skips the
        // progress step.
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

// Members are initialised in the order the class declares them, so m_logger has to be declared
// ahead of m_pMakers, which is given its value here.
CStatusSignalGeneratorThread::CStatusSignalGeneratorThread(IStatusSignalSender* jobSender,
                                                           IStatusSignalSender* deviceSender, CJobProgress* progress)
    : m_pJobSender(jobSender)
    , m_pDeviceSender(deviceSender)
    , m_jobProgress(progress ? *progress : m_ownProgress)
    , m_logger(Logger::Initialise())
    , m_pMakers(std::make_unique<CSignalMakers>(MakingHelpers(), m_logger))
    , m_lanes(GENERATOR_THREADS,
              L"Exception caught in CStatusSignalGeneratorThread::ProcessTask(), the request is dropped")
{
}

// Defined here because CSignalMakers is a complete type in this file, as deleting it through
// m_pMakers requires.
CStatusSignalGeneratorThread::~CStatusSignalGeneratorThread() = default;

bool CStatusSignalGeneratorThread::Init()
{
    return true;
}

bool CStatusSignalGeneratorThread::Startup()
{
    // Without helpers each request is made on its lane alone.
    m_pMakers->Start();
    // Started after the makers, so that the first request served can already use the helpers.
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
    // The entry id is the lane key here and in GenerateReuturnQueueEntry, so an entry's signals
    // and its return share one key.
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
    // Shared, because the lane's task and the batch built in MakeAndSend both hold the record: a
    // helper that comes late may still have it when the lane is done.
    std::shared_ptr<SStatusSignalRecord> owned(std::move(record));
    m_lanes.Submit(key, [this, owned] { Serve(owned); });
    m_logger->Log(5, L"%s", std::wstring(trace) + L"\nTask has been appended to queue");
    // 0 means queued only; a failure in making or sending comes later and does not reach this
    // caller.
    return 0;
}

bool CStatusSignalGeneratorThread::Shutdown()
{
    m_logger->Log(5, L"%s", L"Inside CStatusSignal Generator Thread::Shutdown()");
    m_lanes.Stop();
    m_pMakers->Stop();
    m_logger->Log(5, L"%s", L"Exiting CStatusSignal Generator Thread::Shutdown()");
    return true;
}

void CStatusSignalGeneratorThread::Serve(const std::shared_ptr<SStatusSignalRecord>& record)
{
    m_logger->Log(5, L"%s", L"Inside CStatusSignalGeneratorThread::ProcessTask() ");
    if (record->m_eType == SStatusSignalRecord::StatusSignalRecord_ReturnQueueEntry)
    {
        if (m_pJobSender)
            m_pJobSender->SendReturnQueueEntry(&record->m_TicketRecord);
    }
    else
    {
        // Has to come before MakeAndSend, whose threads copy the ticket row and the event record
        // for their own makers and may read them at the same time.
        if (record->m_pEventInfo)
            m_jobProgress.Apply(record->m_TicketRecord, *record->m_pEventInfo);
        const bool device = record->m_eType == SStatusSignalRecord::StatusSignalRecord_Device;
        m_pMakers->MakeAndSend(record, device ? m_pDeviceSender : m_pJobSender);
    }
    m_logger->Log(5, L"%s", L"Exiting CStatusSignalGeneratorThread::ProcessTask()");
}
