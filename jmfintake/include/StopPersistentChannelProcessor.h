#pragma once

#include "DefaultJMFCommandProcessor.h"

// Removes status subscriptions (STATSSUBS rows) of the StopPersChParams'
// URL and the SenderID of its JMF: with a ChannelID, every row of that
// channel (the REFID); without, those that match each of DeviceID, JobID,
// JobPartID and QueueEntryID the command carries. A MessageType other than "Status" is refused with 6
// ("IDS_UNSUPPORTED_MESSAGE_TYPE"), a missing or empty URL with 7
// ("IDS_NO_URL"), a removal the job database did not carry out with 1.
// ReturnCode 0 does not tell whether any row matched.
class CStopPersistentChannelProcessor : public CRequestProcessor
{
public:
    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;
};
