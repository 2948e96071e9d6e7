#pragma once

#include "jdf/JMFAnswers.h"

#include <atomic>
#include <shared_mutex>
#include <string>

// The JMF queue of one device: whether it is held. The entries themselves
// are the device's rows of the job database. Read and written from any
// connection thread; the last writer wins.
class CQueue
{
public:
    explicit CQueue(std::wstring deviceID);

    JDF::JDFAutoQueue::EnumStatus GetStatus() const;
    void SetStatus(JDF::JDFAutoQueue::EnumStatus status);
    // Sets the status and returns the one it replaced, in one step: of two
    // threads setting the same status, only one sees the old one.
    JDF::JDFAutoQueue::EnumStatus ExchangeStatus(JDF::JDFAutoQueue::EnumStatus status);
    const std::wstring& GetDeviceID() const { return m_deviceID; }
    // Held exclusively by a command that changes the status and the
    // entries with it, shared by a submission while it reads the status
    // and stores its entry: each sees the entries the other left.
    std::shared_mutex& EntriesLock() { return m_entriesLock; }

private:
    std::shared_mutex m_entriesLock;
    std::atomic<JDF::JDFAutoQueue::EnumStatus> m_status;
    std::wstring m_deviceID;
};
