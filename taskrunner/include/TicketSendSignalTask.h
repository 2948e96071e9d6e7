#pragma once

#include "JDFCTask.h"

struct StatusSubTableRecord;
struct TicketTableRecord;

// Answers the status subscriptions of one job at once: the connector-wide
// ones of the job's sender, else the job's own; each gets a Signal with the
// job's phase from its JDFTICKET row, stored as its LASTSIG and posted to
// its URL. Leaves status 14, or 15 when the row or its subscriptions could
// not be read (the job database did not answer).
class CTicketSendSignalTask : public CJDFCTask
{
public:
    explicit CTicketSendSignalTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}
    void DoTask(ITaskRunningThread* thread) override;

private:
    void Answer(const StatusSubTableRecord& subscription, const TicketTableRecord& row);
};
