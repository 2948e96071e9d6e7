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

// Event records that leave in the order they were added, from a thread of
// their own, while another thread writes the printer job book's file: no
// event waits for a write, and the changes made while the file is written
// share its next write, so a burst of events costs about one write instead
// of one each. Safe from any thread.
class CBookedDelivery
{
public:
    // A record (owned from then on) and whether it is a device event.
    using Deliver = std::function<void(EventData*, bool)>;

    // Starts the threads; deliver gets each record.
    CBookedDelivery(CPrinterJobBook& book, Deliver deliver);
    // Delivers what waits and writes the book's last changes, then ends
    // the threads.
    ~CBookedDelivery();
    CBookedDelivery(const CBookedDelivery&) = delete;
    CBookedDelivery& operator=(const CBookedDelivery&) = delete;

    // Queues the record behind the earlier ones; saves is the book's
    // ReleaseSaves it needs written (0: none). Its number, for WaitFor.
    uint64_t Add(uint64_t saves, std::unique_ptr<EventData> data, bool device = false);
    // Returns once the record of that number was delivered and the book's
    // file holds what it changed.
    void WaitFor(uint64_t number);
    // Returns once every record added so far was delivered and the book's
    // file holds what they changed.
    void WaitForAll();
    // Has the writing thread write the book's changes up to that answer of
    // ReleaseSaves, without waiting for it.
    void Write(uint64_t saves);

private:
    struct SWaiting
    {
        uint64_t saves;
        std::unique_ptr<EventData> data;
        bool device;
    };

    void DeliverWaiting();
    void WriteBook();

    CPrinterJobBook& m_book;
    Deliver m_deliver;
    Logger* m_logger;
    std::mutex m_mutex;
    // Each wakes only the threads its change concerns: a record added (the
    // delivery thread), more saves due or the delivery ended (the writing
    // thread), records delivered or saves written (WaitFor).
    std::condition_variable m_added;
    std::condition_variable m_savesDueRaised;
    std::condition_variable m_done;
    std::deque<SWaiting> m_waiting;
    uint64_t m_nAdded = 0;
    uint64_t m_delivered = 0;
    // The book's saves the delivered records need written, and those the
    // file holds.
    uint64_t m_savesDue = 0;
    uint64_t m_savesWritten = 0;
    bool m_stopping = false;
    bool m_deliveryEnded = false;
    std::thread m_deliveryThread;
    std::thread m_writeThread;
};
