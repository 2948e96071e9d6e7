#pragma once

#include "DefaultJMFCommandProcessor.h"

class CTimedStatusSignalSender;

// Removes status subscriptions (STATSSUBS rows) of the StopPersChParams'
// URL and the SenderID of its JMF: with a ChannelID, every row of that
// channel (the REFID); without, those that match each of DeviceID, JobID,
// JobPartID and QueueEntryID the command carries. A MessageType other than "Status" is refused with 6
// ("IDS_UNSUPPORTED_MESSAGE_TYPE"), a missing or empty URL with 7
// ("IDS_NO_URL"), a removal the job database did not carry out with 1.
// ReturnCode 0 does not tell whether any row matched. The signals of the
// removed rows still waiting to be posted are given up.
class CStopPersistentChannelProcessor : public CRequestProcessor
{
public:
    // The sender is borrowed; null gives up no waiting signal.
    explicit CStopPersistentChannelProcessor(CTimedStatusSignalSender* timedSignalSender);

    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;

private:
    CTimedStatusSignalSender* m_timedSignalSender;
};
