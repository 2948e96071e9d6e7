#pragma once

struct StatusSubTableRecord;
struct TicketTableRecord;

// A sender thread's way in: each call copies the row and queues it; 0.
class IStatusSignalSender
{
public:
    // Posts the row's LASTSIG to its URL and records the outcome in the row.
    virtual int SendStatusSignal(StatusSubTableRecord* subscription) = 0;
    // Returns the finished job to its JMFRETURL as a ReturnQueueEntry package.
    virtual int SendReturnQueueEntry(TicketTableRecord* ticket) = 0;
    virtual ~IStatusSignalSender() = default;
};
