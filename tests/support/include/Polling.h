#pragma once

// Waits for what other threads do by polling in short steps. Link the
// target testhelpers.

#include <chrono>
#include <functional>
#include <thread>

// True once condition holds; false when it still does not after limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
