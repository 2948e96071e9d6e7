#pragma once

#include "DeviceJobEventInfo.h"
#include "JobProgress.h"
#include "IStatusSignalGenerator.h"
#include "KeyedTaskLanes.h"
#include "TableRecords.h"

#include <memory>
#include <vector>

class CSignalMakers;
class IStatusSignalSender;
class Logger;

// One request of a generator: the rows it concerns, copied, and the
// subscriptions they reach, looked up when the request is made.
struct SStatusSignalRecord
{
    enum StatusSignalRecordType
    {
        StatusSignalRecord_Ticket = 0,
        StatusSignalRecord_Device = 1,
        StatusSignalRecord_ReturnQueueEntry = 2
    };

    // A ticket request (its job's subscriptions, or the global job
    // subscriptions of the ticket's sender when there are any) or a return
    // request (no subscriptions). The ticket must not be null.
    SStatusSignalRecord(TicketTableRecord* ticket, StatusSignalRecordType type, CDeviceJobEventInfo* info);
    // A device request: every global device subscription. The device must
    // not be null.
    explicit SStatusSignalRecord(DeviceTableRecord* device);

    StatusSignalRecordType m_eType;
    DeviceTableRecord m_DeviceRecord;
    std::vector<StatusSubTableRecord> m_vSubscriptions;
    TicketTableRecord m_TicketRecord;
    std::unique_ptr<CDeviceJobEventInfo> m_pEventInfo;
};

// A print server's signal generator: requests are queued at once, on the
// caller's thread, and served on the generator's few threads, one request
// of a queue entry (and one device request) at a time in the order they
// came, those of different entries side by side. Serving makes one signal
// per subscription, several at once for a request that reaches many, and
// hands the rows with them to the job or device sender in the order of the
// subscriptions (the last first); the sender stores each in its row. The owner creates (Init), runs (Startup),
// stops (Shutdown) and deletes it; requests queued before Startup wait,
// requests never served are freed with the generator.
class CStatusSignalGeneratorThread final : public IStatusSignalGenerator
{
public:
    // The senders are borrowed; a null sender drops what it would post.
    // progress: the percentages the print server's job signals reported,
    // borrowed from an owner that outlives this generator (a print server
    // reconnected gets a new one), else the generator's own.
    CStatusSignalGeneratorThread(IStatusSignalSender* jobSender, IStatusSignalSender* deviceSender,
                                 CJobProgress* progress = nullptr);
    ~CStatusSignalGeneratorThread();
    CStatusSignalGeneratorThread(const CStatusSignalGeneratorThread&) = delete;
    CStatusSignalGeneratorThread& operator=(const CStatusSignalGeneratorThread&) = delete;

    // Always true.
    bool Init();
    // Serves what was queued and what comes; false when no thread could be
    // made.
    bool Startup();

    // 0 once queued; -1, nothing queued, for a null row.
    int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info) override;
    int GenerateDeviceStatusSignal(DeviceTableRecord* device) override;
    int GenerateReuturnQueueEntry(TicketTableRecord* ticket) override;
    // Serves what was queued, then ends the threads; always true.
    bool Shutdown();

private:
    // An exception while serving ends only that request.
    int Queue(const std::wstring& key, std::unique_ptr<SStatusSignalRecord> record, const wchar_t* trace);
    void Serve(const std::shared_ptr<SStatusSignalRecord>& record);

    IStatusSignalSender* m_pJobSender;
    IStatusSignalSender* m_pDeviceSender;
    CJobProgress m_ownProgress;
    CJobProgress& m_jobProgress;
    Logger* m_logger;
    // Before the lanes: requests the lanes still serve while they stop use it.
    std::unique_ptr<CSignalMakers> m_pMakers;
    CKeyedTaskLanes m_lanes;
};
