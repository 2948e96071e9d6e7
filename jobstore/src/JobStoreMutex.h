#pragma once

#include <mutex>

// The job database's lock: not recursive. Lock order: the id lock, then a
// pooled connection (a transaction gives its connection back before it
// takes the id lock), then the connection's own lock.
class mutex
{
public:
    virtual ~mutex() = default;
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

private:
    std::mutex m_lock;
};
