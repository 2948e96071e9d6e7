#include "QueueEntryState.h"

#include "QueueController.h"

void SetQueueEntryState(JDF::JDFQueueEntry& entry, int state)
{
    const bool known = state >= JDF::JDFQueueEntry::QueueEntryStatus_Unknown &&
                       state <= JDF::JDFQueueEntry::QueueEntryStatus_Aborted;
    entry.SetStatus(known ? static_cast<JDF::JDFQueueEntry::EnumQueueEntryStatus>(state)
                          : JDF::JDFQueueEntry::QueueEntryStatus_Unknown);
}

JDF::JDFQueue AppendAnswerQueue(JDF::JDFResponse& response, const std::wstring& deviceID,
                                const CQueueController* queueController)
{
    JDF::JDFQueue queue = response.AppendQueue();
    queue.SetDeviceID(deviceID);
    queue.SetStatus(queueController ? queueController->GetQueueStatus(deviceID) : JDF::JDFAutoQueue::Status_Running);
    return queue;
}
