#pragma once

// Holds one call of an adapter operation unanswered until it is released,
// so that a test can catch the caller in the middle of it. Safe from any
// thread; a held call waits without holding the lock.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CCallHold
{
public:
    // A call's place: whether it is the held one, and the releases counted
    // when it arrived.
    struct STurn
    {
        bool held = false;
        std::uint64_t releases = 0;
    };

    // The call of operation after passing more of them is held; replaces a
    // hold not yet reached. False for a name that is no failable adapter
    // operation.
    bool HoldNext(const std::string& operation, unsigned long passing);
    // Lets a held call answer and drops a hold not yet reached.
    void Release();

    // Counts a call of operation as it arrives.
    STurn Arrive(const char* operation);
    // Returns at once unless the call is the held one; that one returns once
    // released.
    void Wait(const STurn& turn);

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Empty while no hold waits for its call.
    std::string m_operation;
    unsigned long m_passing = 0;
    std::uint64_t m_releases = 0;
};
