#pragma once

#include "JDFCTask.h"

// Removes a queue entry from the job database the way the job-deleted
// handler does: its status subscriptions, its content rows with those of
// their files that lie inside the connector's cache and download folders,
// its job folder, and its JDFTICKET row. Nothing outside those folders is
// touched. Leaves status 14, or 15 when the row could not be read or
// removed (the job database did not answer).
class CQueueEntryRemovalTask : public CJDFCTask
{
public:
    explicit CQueueEntryRemovalTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}
    void DoTask(ITaskRunningThread* thread) override;

private:
    void RemoveContent();
    void RemoveJobFolder();
};
