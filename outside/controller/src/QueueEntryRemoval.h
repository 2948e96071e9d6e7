#pragma once

#include "JDFCTask.h"

struct TicketTableRecord;

// Removes a queue entry from the job database the way the job-deleted
// handler does: its status subscriptions, its content rows with those of
// their files that lie inside the connector's cache and download folders,
// its job folder, and its JDFTICKET row. Nothing outside those folders is
// touched. Leaves status 14, or 15 when the job database did not answer:
// the row could not be read or removed, or the subscriptions or content
// rows not all removed (the row then stays, for the removal made again).
class CQueueEntryRemovalTask : public CJDFCTask
{
public:
    explicit CQueueEntryRemovalTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}
    void DoTask(ITaskRunningThread* thread) override;

private:
    // Each true when every row it found is gone.
    bool RemoveSubscriptions(const TicketTableRecord& row);
    bool RemoveContent();
    void RemoveJobFolder();
};
