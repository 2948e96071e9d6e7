#pragma once

#include "Logger.h"
#include "SyncEvent.h"

#include <cxxabi.h>

#include <exception>
#include <utility>

// Runs body and keeps any exception inside: it is logged at level 0 with
// failureText and reported as false. The unwinding of a cancelled thread
// passes through, as it must.
template <typename Body>
bool GuardedCall(Logger* logger, const wchar_t* failureText, Body&& body)
{
    try
    {
        std::forward<Body>(body)();
        return true;
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        logger->Log(0, L"%s", failureText);
        return false;
    }
}

// Disarms an event when the waiting thread's body is left, also when the
// thread is cancelled.
class CEventDisarmer
{
public:
    explicit CEventDisarmer(CSyncEvent& event) : m_event(event) {}
    ~CEventDisarmer() { m_event.Disarm(); }
    CEventDisarmer(const CEventDisarmer&) = delete;
    CEventDisarmer& operator=(const CEventDisarmer&) = delete;

private:
    CSyncEvent& m_event;
};
