#pragma once

#include "jdf/JDFJMF.h"

#include <string>

class Logger;

// Answers a Status query that asks once (without Subscription) with the
// status itself, as a signal to a subscriber that is not registered holds
// it: for a query naming a QueueEntryID or a JobID, one DeviceInfo with the
// JobPhase per matching entry (every part of the job, of any sender); else the
// DeviceInfo of the request's device, or of every device for a request to
// the connector itself. Stored subscriptions are left alone. No matching
// entry: 105; a database that cannot be read: 1.
void AnswerStatusPoll(JDF::JDFResponse& response, const JDF::JDFMessage& query, const std::wstring& deviceID,
                      Logger* logger);
