#pragma once

#include "Queue.h"

#include <map>
#include <memory>
#include <string>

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
    // The status of the device's queue; Running for a device without one
    // (the connector itself).
    JDF::JDFAutoQueue::EnumStatus GetQueueStatus(const std::wstring& deviceID) const;
    int GetQueueCount() const;

private:
    std::map<std::wstring, std::unique_ptr<CQueue>> m_queues;
};
