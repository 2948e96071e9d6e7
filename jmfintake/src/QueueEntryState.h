#pragma once

#include "jdf/JMFAnswers.h"

// Writes a JDFTICKET row's STATE (a queue entry status number, -1 when
// unset) as the entry's Status: Unknown for one outside 0 to 8.
void SetQueueEntryState(JDF::JDFQueueEntry& entry, int state);
