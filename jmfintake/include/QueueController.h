#pragma once

#include "Queue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One queue per device of the job database, made at start-up and only
// read afterwards.
class CQueueController
{
public:
    CQueueController() = default;
    virtual ~CQueueController() = default;
    CQueueController(const CQueueController&) = delete;
    CQueueController& operator=(const CQueueController&) = delete;

    // Adds a queue for every device row; always true.
    virtual bool Startup();
    // False, keeping the existing queue, when the device already has one.
    bool AddQueue(std::wstring& deviceID);
    // The device's queue, or null.
    CQueue* GetQueue(std::wstring& deviceID);
    // The status of the device's queue. The connector itself, whose entries
    // go to whichever printer is there, is Held while every device's queue
    // is; a device without a queue is Running.
    JDF::JDFAutoQueue::EnumStatus GetQueueStatus(const std::wstring& deviceID) const;
    // The queues whose status GetQueueStatus reads for the device: its own,
    // or every queue for the connector itself.
    std::vector<CQueue*> QueuesOf(const std::wstring& deviceID);
    // Whether every queue but the one given is held: then the connector's
    // own entries follow that queue's HoldQueue and ResumeQueue.
    bool OthersHeld(const CQueue& queue) const;
    int GetQueueCount() const;

private:
    // Whether at least one queue is there and every one but except is held.
    bool HeldBut(const CQueue* except) const;

    std::map<std::wstring, std::unique_ptr<CQueue>> m_queues;
};
