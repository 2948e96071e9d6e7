#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "jdf/JMFAnswers.h"

#include <string>
#include <vector>

class CQueueController;
class CSpooledText;
class ITicketDataProvider;

// Answers QueueStatus with one Queue: for a request to the connector itself
// (no device, or "ZQL DOR Urezizezo") every device and every queue entry,
// otherwise the request's device and the entries it holds. The Queue's
// DeviceID is the connector's SenderID ("Agent/SenderID"), its Status that
// of the device's queue (for the connector: Held when every device's queue
// is held, else Running) and its QueueSize the number of entries; the
// Device elements (last id of the device list first, JMFSenderID the
// asking JMF's SenderID) come before the QueueEntry elements, whose Status
// is the row's STATE, Waiting for an entry that waits for its print
// server. The query's own parameters are not read. The entries are read and
// written a page at a time into text aside (see CSpooledText) that the
// answer writes in their place: an answer of any size takes bounded memory.
// Entries whose rows cannot be read (or written aside) are answered with
// ReturnCode 1 and an Error Notification instead of a queue.
class CGetQueueStatusProcessor : public CRequestProcessor
{
public:
    // The queue controller (not owned) holds the queues' status; without
    // one every queue is Running.
    explicit CGetQueueStatusProcessor(CQueueController* queueController = nullptr);

    // 0 once answered; 1 when the job database could not be read.
    int Process(JDF::JDFResponse& response, bool isMime) override;

private:
    // Writes the entries of the scope as text, page by page, as they stand
    // in the queue, and counts them; false when a page could not be read or
    // written.
    bool WriteEntries(ITicketDataProvider& tickets, bool wholeConnector, const JDF::JDFQueue& queue,
                      CSpooledText& text, int& count);

    CQueueController* m_queueController;
};
