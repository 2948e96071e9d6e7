#pragma once

#include <mutex>

// The job database's lock: not recursive. Lock order: SQL interface, then
// connection.
class mutex
{
public:
    virtual ~mutex() = default;
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

private:
    std::mutex m_lock;
};
