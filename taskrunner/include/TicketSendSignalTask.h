#pragma once

#include "JDFCTask.h"

class IStatusSignalSender;
struct StatusSubTableRecord;
struct TicketTableRecord;

// Answers the status subscriptions of one job at once: the connector-wide
// ones of the job's sender, else the job's own; each gets a Signal with the
// job's phase from its JDFTICKET row, handed with its row to the signal
// sender that the print servers' signals go through, so that it is posted
// after the signals queued to its URL before it and stored as the row's
// LASTSIG once posted (without a sender it is only stored). Leaves status
// 14, or 15 when the row or its subscriptions could not be read (the job
// database did not answer).
class CTicketSendSignalTask : public CJDFCTask
{
public:
    // The sender is borrowed.
    CTicketSendSignalTask(std::wstring queueEntryId, IStatusSignalSender* sender)
        : CJDFCTask(std::move(queueEntryId)), m_pSender(sender)
    {
    }
    void DoTask(ITaskRunningThread* thread) override;

private:
    void Answer(const StatusSubTableRecord& subscription, const TicketTableRecord& row);

    IStatusSignalSender* m_pSender;
};
