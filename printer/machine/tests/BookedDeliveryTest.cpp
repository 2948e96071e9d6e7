// Job events leave in the order they came, each once the book's file holds
// what it changed.

#include "BookedDelivery.h"
#include "Logger.h"
#include "PrinterJobBook.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BookedDeliveryTest, EventsLeaveInOrderOnceTheFileHoldsWhatTheyChanged)
{
    CScratchFolder scratch;
    const std::wstring path = (scratch.Path() / "PrintBridgePrinting.xml").wstring();
    CPrinterJobBook book(path, Logger::Initialise());
    std::vector<std::wstring> delivered;
    std::vector<int> activeOnFile;
    uint64_t last = 0;
    {
        CBookedDelivery delivery(book, [&](EventData* data, bool) {
            std::unique_ptr<EventData> owned(data);
            delivered.push_back(owned->queueEntryID);
            CPrinterJobBook onFile(path, Logger::Initialise());
            activeOnFile.push_back(onFile.Find(1) ? onFile.Find(1)->active : 0);
        });
        book.Add(1, L"Q1");
        for (int event = 0; event < 20; ++event)
        {
            book.HoldSaves();
            book.PrintingBegun(1);
            auto data = std::make_unique<EventData>();
            data->queueEntryID = L"E" + std::to_wstring(event);
            last = delivery.Add(book.ReleaseSaves(), std::move(data));
        }
        delivery.WaitFor(last);
        ASSERT_EQ(delivered.size(), 20u);
    }
    for (int event = 0; event < 20; ++event)
    {
        EXPECT_EQ(delivered[event], L"E" + std::to_wstring(event));
        EXPECT_GE(activeOnFile[event], event + 1) << "the file holds the event's change when it leaves";
    }
}
