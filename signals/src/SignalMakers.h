#pragma once

#include "KeyedTaskLanes.h"

#include <atomic>
#include <cstddef>
#include <memory>

class IStatusSignalSender;
class Logger;
struct SStatusSignalRecord;

// Makes the signals of one request for its subscriptions, from the last
// to the first, on the calling thread and on a few helper threads at once,
// and hands each made row to the sender on the calling thread, in that
// order, once every row before it was handed on or skipped: a request to
// many subscribers waits for no serial making, and the sender sees the
// order one thread would give. A row whose signal cannot be made is
// skipped with a level-5 line. No two threads share a maker or an event
// record.
class CSignalMakers
{
public:
    // helpers: threads that help a request of more than one subscription.
    CSignalMakers(size_t helpers, Logger* logger);
    // Stops the helpers.
    ~CSignalMakers();
    CSignalMakers(const CSignalMakers&) = delete;
    CSignalMakers& operator=(const CSignalMakers&) = delete;

    // False when no helper thread could be made; requests are then made on
    // their calling threads alone.
    bool Start();
    // Ends the helpers; a request under way is finished by its caller.
    void Stop();
    // A ticket or device request; the sender may be null (nothing is handed
    // on). The sender's exception leaves to the caller.
    void MakeAndSend(const std::shared_ptr<SStatusSignalRecord>& record, IStatusSignalSender* sender);

private:
    class CBatch;

    const size_t m_nHelpers;
    Logger* m_logger;
    CKeyedTaskLanes m_helpers;
    std::atomic<bool> m_bHelping{false};
};
