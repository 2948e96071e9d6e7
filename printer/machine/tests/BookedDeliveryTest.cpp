// Job events leave in the order they came; the book's file holds what they
// changed once WaitFor returns, and at the latest once the delivery ended.

#include "BookedDelivery.h"
#include "Logger.h"
#include "PrinterJobBook.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const int EVENTS = 20;

int ActiveOnFile(const std::wstring& path)
{
    CPrinterJobBook onFile(path, Logger::Initialise());
    return onFile.Find(1) ? onFile.Find(1)->active : 0;
}

// Adds EVENTS events, each one more active report of printer job 1; the
// number of the last.
uint64_t AddEvents(CPrinterJobBook& book, CBookedDelivery& delivery)
{
    uint64_t last = 0;
    book.Add(1, L"Q1");
    for (int event = 0; event < EVENTS; ++event)
    {
        book.HoldSaves();
        book.PrintingBegun(1);
        auto data = std::make_unique<EventData>();
        data->queueEntryID = L"E" + std::to_wstring(event);
        last = delivery.Add(book.ReleaseSaves(), std::move(data));
    }
    return last;
}
} // namespace

TEST(BookedDeliveryTest, EventsLeaveInOrderAndTheFileHoldsTheirChangesOnceWaitedFor)
{
    CScratchFolder scratch;
    const std::wstring path = (scratch.Path() / "PrintBridgePrinting.xml").wstring();
    CPrinterJobBook book(path, Logger::Initialise());
    std::vector<std::wstring> delivered;
    CBookedDelivery delivery(book, [&](EventData* data, bool) {
        std::unique_ptr<EventData> owned(data);
        delivered.push_back(owned->queueEntryID);
    });
    delivery.WaitFor(AddEvents(book, delivery));
    EXPECT_EQ(ActiveOnFile(path), EVENTS);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(EVENTS));
    for (int event = 0; event < EVENTS; ++event)
        EXPECT_EQ(delivered[event], L"E" + std::to_wstring(event));
}

TEST(BookedDeliveryTest, TheLastChangesAreWrittenWhenTheDeliveryEnds)
{
    CScratchFolder scratch;
    const std::wstring path = (scratch.Path() / "PrintBridgePrinting.xml").wstring();
    CPrinterJobBook book(path, Logger::Initialise());
    size_t delivered = 0;
    {
        CBookedDelivery delivery(book, [&](EventData* data, bool) {
            delete data;
            ++delivered;
        });
        AddEvents(book, delivery);
    }
    EXPECT_EQ(delivered, static_cast<size_t>(EVENTS));
    EXPECT_EQ(ActiveOnFile(path), EVENTS);
}
