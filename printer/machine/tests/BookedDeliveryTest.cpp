// Job events leave in the order they came; the book's file holds what they
// changed once WaitFor returns, and at the latest once the delivery ended.

#include "BookedDelivery.h"
#include "Logger.h"
#include "PrinterJobBook.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{
const int EVENTS = 20;

int ActiveOnFile(const std::wstring& path)
{
    CPrinterJobBook onFile(path, Logger::Initialise());
    return onFile.Find(1) ? onFile.Find(1)->active : 0;
}

// Adds EVENTS events, each one more active report of printer job 1, made
// under the book's guard as the machine object makes them; the number of
// the last.
uint64_t AddEvents(CPrinterJobBook& book, std::mutex& guard, CBookedDelivery& delivery)
{
    uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        book.Add(1, L"Q1");
    }
    for (int event = 0; event < EVENTS; ++event)
    {
        uint64_t saves = 0;
        {
            std::lock_guard<std::mutex> lock(guard);
            book.HoldSaves();
            book.PrintingBegun(1);
            saves = book.ReleaseSaves();
        }
        auto data = std::make_unique<EventData>();
        data->queueEntryID = L"E" + std::to_wstring(event);
        last = delivery.Add(saves, std::move(data));
    }
    return last;
}
} // namespace

TEST(BookedDeliveryTest, EventsLeaveInOrderAndTheFileHoldsTheirChangesOnceWaitedFor)
{
    CScratchFolder scratch;
    const std::wstring path = (scratch.Path() / "PrintBridgePrinting.xml").wstring();
    std::mutex guard;
    CPrinterJobBook book(path, Logger::Initialise(), &guard);
    std::vector<std::wstring> delivered;
    CBookedDelivery delivery(book, [&](EventData* data, bool) {
        std::unique_ptr<EventData> owned(data);
        delivered.push_back(owned->queueEntryID);
    });
    delivery.WaitFor(AddEvents(book, guard, delivery));
    EXPECT_EQ(ActiveOnFile(path), EVENTS);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(EVENTS));
    for (int event = 0; event < EVENTS; ++event)
        EXPECT_EQ(delivered[event], L"E" + std::to_wstring(event));
}

TEST(BookedDeliveryTest, TheLastChangesAreWrittenWhenTheDeliveryEnds)
{
    CScratchFolder scratch;
    const std::wstring path = (scratch.Path() / "PrintBridgePrinting.xml").wstring();
    std::mutex guard;
    CPrinterJobBook book(path, Logger::Initialise(), &guard);
    size_t delivered = 0;
    {
        CBookedDelivery delivery(book, [&](EventData* data, bool) {
            delete data;
            ++delivered;
        });
        AddEvents(book, guard, delivery);
    }
    EXPECT_EQ(delivered, static_cast<size_t>(EVENTS));
    EXPECT_EQ(ActiveOnFile(path), EVENTS);
}
