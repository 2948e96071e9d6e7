#pragma once

#include "EventData.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CPrinterJobBook;
class Logger;

// Event records that leave once the printer job book's file holds what
// they changed, in the order they were added, from a thread of its own:
// the events that wait together share one write of the file, so a burst of
// events costs about one write instead of one each. Safe from any thread.
class CBookedDelivery
{
public:
    // A record (owned from then on) and whether it is a device event.
    using Deliver = std::function<void(EventData*, bool)>;

    // Starts the thread; deliver gets each record.
    CBookedDelivery(CPrinterJobBook& book, Deliver deliver);
    // Delivers what waits, then ends the thread.
    ~CBookedDelivery();
    CBookedDelivery(const CBookedDelivery&) = delete;
    CBookedDelivery& operator=(const CBookedDelivery&) = delete;

    // Queues the record behind the earlier ones; saves is the book's
    // ReleaseSaves it needs written (0: none). Its number, for WaitFor.
    uint64_t Add(uint64_t saves, std::unique_ptr<EventData> data, bool device = false);
    // Returns once the record of that number was delivered.
    void WaitFor(uint64_t number);

private:
    struct SWaiting
    {
        uint64_t saves;
        std::unique_ptr<EventData> data;
        bool device;
    };

    void Run();

    CPrinterJobBook& m_book;
    Deliver m_deliver;
    Logger* m_logger;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SWaiting> m_waiting;
    uint64_t m_added = 0;
    uint64_t m_delivered = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
