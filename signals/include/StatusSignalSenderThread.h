#pragma once

#include "IStatusSignalSender.h"
#include "QueuedTaskThread.h"
#include "TableRecords.h"

#include <memory>

// A sender thread's work item: a copy of a subscription row whose signal
// is to be posted, or of a ticket row to be returned.
class CSenderData
{
public:
    explicit CSenderData(StatusSubTableRecord& subscription);
    explicit CSenderData(TicketTableRecord& ticket);

    bool m_bReturnQueueEntry;
    std::unique_ptr<StatusSubTableRecord> m_pSubscription;
    std::unique_ptr<TicketTableRecord> m_pTicket;
};

// Posts signals and return packages one at a time, in the order they were
// queued, and records each signal's outcome in its STATSSUBS row: LASTSIGSENDSTATUS
// 1 and a non-empty answer in RESPONSE after an accepted post, LASTSIGSENDSTATUS
// 0 after a failed one. A row without URL is dropped. A return package goes
// only to a JMFRETURL that is a registered recipient. Items never handled
// are freed with the thread.
class CStatusSignalSenderThread : public IStatusSignalSender, public CQueuedTaskThread
{
public:
    CStatusSignalSenderThread() = default;
    ~CStatusSignalSenderThread() override;

    // Creates and runs the thread; true, also when that failed (logged at
    // level 0).
    bool StartUp();
    // Handles what was queued before, then ends the thread; true.
    bool Shutdown() override;
    // Queue a copy of the row; 0, or -1 for a null row.
    int SendStatusSignal(StatusSubTableRecord* subscription) override;
    int SendReturnQueueEntry(TicketTableRecord* ticket) override;

protected:
    // Handles one item and frees it; an exception ends only that item.
    bool ProcessTask(void* task) override;

private:
    void PostSignal(StatusSubTableRecord& subscription);
    void ReturnTicket(const TicketTableRecord& ticket);
};
