#pragma once

#include "DeviceJobEventInfo.h"
#include "JobProgress.h"
#include "IStatusSignalGenerator.h"
#include "QueuedTaskThread.h"
#include "TableRecords.h"

#include <memory>
#include <vector>

class IStatusSignalSender;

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
// caller's thread, and served one by one on the generator's own thread,
// which makes one signal per subscription, stores it in the row and hands
// the row to the job or device sender. The owner creates (Init), runs
// (Startup), stops (Shutdown) and deletes it; requests queued before
// Startup wait, requests never served are freed with the generator.
class CStatusSignalGeneratorThread : public IStatusSignalGenerator, public CQueuedTaskThread
{
public:
    // The senders are borrowed; a null sender drops what it would post.
    CStatusSignalGeneratorThread(IStatusSignalSender* jobSender, IStatusSignalSender* deviceSender);
    ~CStatusSignalGeneratorThread() override;

    // 0 once queued; -1, nothing queued, for a null row.
    int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info) override;
    int GenerateDeviceStatusSignal(DeviceTableRecord* device) override;
    int GenerateReuturnQueueEntry(TicketTableRecord* ticket) override;
    bool Shutdown() override;

protected:
    // Serves one request and frees it; an exception ends only that request.
    bool ProcessTask(void* task) override;

private:
    int Queue(SStatusSignalRecord* record, const wchar_t* trace);
    void Serve(SStatusSignalRecord& record);

    IStatusSignalSender* m_pJobSender;
    IStatusSignalSender* m_pDeviceSender;
    // The percentages the job signals reported; the generator's thread only.
    CJobProgress m_jobProgress;
};
