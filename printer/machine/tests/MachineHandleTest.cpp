// Handles onto the one machine object: each caller its own, the object
// living while any handle or share does, and a fresh object (reading the
// id-map files again) after the last one went.

#include "MachineFactories.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "MarloMachineHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace MachineTest;

namespace
{
EventData* PrintedEvent(int deviceJobId)
{
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 4;
    data->queueUID = deviceJobId;
    return data;
}
} // namespace

TEST(MachineHandleTest, TwoHandlesReachTheSameObjectAndTheLastOneDestroysIt)
{
    CWorkingFolder folder;
    WriteJobMapFile(folder.File(""), {"Q1"}, {1});
    IMachine* first = CreateMarloMachine(L"server-1");
    IMachine* second = CreateMarloMachine(nullptr);
    ASSERT_NE(first, second);
    ASSERT_NE(MarloMachineOf(first), nullptr);
    EXPECT_EQ(MarloMachineOf(first), MarloMachineOf(second));

    CRecordingReceivers receivers;
    EXPECT_EQ(second->RegisterForJobEvents(&receivers), 0);
    delete first;
    MarloMachineOf(second)->ForwardEventData(PrintedEvent(1));
    ASSERT_EQ(receivers.JobEvents(), 1u) << "the object outlives the first handle";
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"Q1");

    delete second;
    // A fresh object reads the file as it is now and has no receiver.
    WriteJobMapFile(folder.File(""), {"Q2"}, {1});
    IMachine* third = CreateMarloMachine(nullptr);
    CRecordingReceivers later;
    third->RegisterForJobEvents(&later);
    MarloMachineOf(third)->ForwardEventData(PrintedEvent(1));
    EXPECT_EQ(receivers.JobEvents(), 1u);
    ASSERT_EQ(later.JobEvents(), 1u);
    EXPECT_EQ(later.LastJobEvent()->queueEntryID, L"Q2");
    delete third;
}

TEST(MachineHandleTest, AShareKeepsTheObjectWhileHandlesComeAndGo)
{
    CWorkingFolder folder;
    WriteJobMapFile(folder.File(""), {"Q1"}, {1});
    std::shared_ptr<CMarloMachine> share = CMarloMachine::GetInstance();
    delete CreateMarloMachine(nullptr);
    IMachine* handle = CreateMarloMachine(nullptr);
    EXPECT_EQ(MarloMachineOf(handle), share.get());
    delete handle;
    EXPECT_TRUE(share->WithInkMediaData(1, [](InkMediaData&) {})) << "the object was not rebuilt";
}

TEST(MachineHandleTest, OnlyThisAdaptersMachinesAreFound)
{
    EXPECT_EQ(MarloMachineOf(nullptr), nullptr);
}

TEST(MachineHandleTest, HandlesComeAndGoWhileAThreadForwardsEvents)
{
    // AddressSanitizer reports any use of a destroyed object; the events
    // reach no receiver and are deleted by whichever object takes them.
    CWorkingFolder folder;
    WriteJobMapFile(folder.File(""), {"Q1", "Q2"}, {1, 2});
    std::atomic<bool> stop{false};
    std::atomic<int> forwarded{0};
    std::thread events([&] {
        while (!stop)
        {
            CMarloMachine::GetInstance()->ForwardEventData(PrintedEvent(forwarded % 3));
            ++forwarded;
        }
    });
    for (int round = 0; round < 200; ++round)
    {
        IMachine* first = CreateMarloMachine(nullptr);
        IMachine* second = CreateMarloMachine(nullptr);
        delete first;
        EXPECT_TRUE(second->IsServerReady());
        delete second;
    }
    stop = true;
    events.join();
    EXPECT_GT(forwarded.load(), 0);
}
