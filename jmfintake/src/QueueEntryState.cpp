#include "QueueEntryState.h"

void SetQueueEntryState(JDF::JDFQueueEntry& entry, int state)
{
    const bool known = state >= JDF::JDFQueueEntry::QueueEntryStatus_Unknown &&
                       state <= JDF::JDFQueueEntry::QueueEntryStatus_Aborted;
    entry.SetStatus(known ? static_cast<JDF::JDFQueueEntry::EnumQueueEntryStatus>(state)
                          : JDF::JDFQueueEntry::QueueEntryStatus_Unknown);
}
