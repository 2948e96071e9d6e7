// Handles onto the one machine object: each caller its own, the object
// living while any handle or share does, and a fresh object (reading the
// id-map files again) after the last one went.

#include "MachineFactories.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "MarloMachineHandle.h"
#include "Polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace MachineTest;

namespace
{
// Builds the job record most of these tests forward: event type 2, which reaches the job receiver,
// with the printer job id that the machine looks up in its job map. The caller hands the raw
// pointer to ForwardEventData and does not delete it afterwards.
EventData* PrintedEvent(int deviceJobId)
{
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 4;
    data->queueUID = deviceJobId;
    return data;
}

// The counterpart for the device receiver: a type 4 event is counted under DeviceEvents, so one of
// each kind shows which registration is still in place.
EventData* PrinterStateEvent()
{
    auto* data = new EventData;
    data->eventType = 4;
    data->printerState.state = QvORB::Adapter::STATE_READY;
    return data;
}

// Holds each job record's call until the test releases it.
class CGatedReceiver : public IJobEventReceiver
{
public:
    // Blocks the forwarding thread inside the receiver. The wait gives the mutex up while it
    // blocks, so WaitUntilEntered and Release can take it from other threads. The event belongs to
    // the receiver once it arrives, hence the delete on the way out.
    int OnJobEvent(IDeviceJobEvent* event) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        delete AsEventData(event);
        return 0;
    }
    // Returns at once if the call has already come in, because the flag is set under the mutex and
    // stays set. There is no timeout: a record that never arrives hangs the test here.
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    // The flag is never taken back, so a job record that comes after the release passes straight
    // through. One receiver therefore gates one call.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // Guards both flags; the condition variable serves both waits, which is why each notifies all
    // waiters and each wait checks its own flag.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};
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
    // The receiver was registered through the second handle, so taking the first one away must
    // leave both the object and that registration in place.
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
    // Still 1: the old receiver's registration went with the old object, so the event for the
    // third handle does not reach it.
    EXPECT_EQ(receivers.JobEvents(), 1u);
    ASSERT_EQ(later.JobEvents(), 1u);
    EXPECT_EQ(later.LastJobEvent()->queueEntryID, L"Q2");
    delete third;
}

TEST(MachineHandleTest, AShareKeepsTheObjectWhileHandlesComeAndGo)
{
    CWorkingFolder folder;
    WriteJobMapFile(folder.File(""), {"Q1"}, {1});
    // Declared after the folder and so released before it: locals are destroyed in reverse order,
    // and the object goes while its folder is still there.
    std::shared_ptr<CMarloMachine> share = CMarloMachine::GetInstance();
    // A handle that is made and deleted at once. Without the share it would have been the last one
    // and taken the object with it.
    delete CreateMarloMachine(nullptr);
    IMachine* handle = CreateMarloMachine(nullptr);
    EXPECT_EQ(MarloMachineOf(handle), share.get());
    delete handle;
    EXPECT_TRUE(share->KnowsPrinterJob(1)) << "the object was not rebuilt";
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
            // The temporary share lives to the end of this statement, so the object cannot go
            // during the call. When no handle exists at that moment, the share itself creates the
            // object and is the last to leave it. The ids run 0, 1, 2: one without a pair in the
            // file and two with one.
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
    // Must come before the join, since the thread's loop ends on this flag alone.
    stop = true;
    events.join();
    EXPECT_GT(forwarded.load(), 0);
}

TEST(MachineHandleTest, AHandleClearsOnlyTheRegistrationsItMade)
{
    CWorkingFolder folder;
    std::unique_ptr<IMachine> earlier(CreateMarloMachine(nullptr));
    std::unique_ptr<IMachine> later(CreateMarloMachine(nullptr));
    CRecordingReceivers first, second;
    earlier->RegisterForJobEvents(&first);
    earlier->RegisterForDeviceEvents(&first);
    later->RegisterForJobEvents(&second);
    later->RegisterForDeviceEvents(&second);

    // The clears come after the other handle has registered. A clear that dropped whatever
    // registration stands would leave the second receiver without its two events.
    earlier->RegisterForJobEvents(nullptr);
    earlier->RegisterForDeviceEvents(nullptr);
    MarloMachineOf(later.get())->ForwardEventData(PrintedEvent(1));
    MarloMachineOf(later.get())->ForwardEventData(PrinterStateEvent());
    EXPECT_EQ(second.JobEvents(), 1u) << "the earlier handle cleared the later one's job receiver";
    EXPECT_EQ(second.DeviceEvents(), 1u) << "the earlier handle cleared the later one's device receiver";
    EXPECT_EQ(first.JobEvents() + first.DeviceEvents(), 0u);

    // A handle that goes takes its registrations with it.
    CMarloMachine* machine = MarloMachineOf(later.get());
    later.reset();
    // The raw pointer is still good because the earlier handle keeps the object alive. The total
    // stays at 2, the one job and one device event from before.
    machine->ForwardEventData(PrintedEvent(1));
    machine->ForwardEventData(PrinterStateEvent());
    EXPECT_EQ(second.JobEvents() + second.DeviceEvents(), 2u);
}

TEST(MachineHandleTest, AClearReturnsOnlyOnceTheCallInProgressHasReturned)
{
    CWorkingFolder folder;
    std::unique_ptr<IMachine> handle(CreateMarloMachine(nullptr));
    CGatedReceiver receiver;
    handle->RegisterForJobEvents(&receiver);
    std::thread events([&] { MarloMachineOf(handle.get())->ForwardEventData(PrintedEvent(1)); });
    // Without this wait the clear could run before the record reaches the receiver, would have
    // nothing to wait for, and would return early for the wrong reason.
    receiver.WaitUntilEntered();

    std::atomic<bool> cleared{false};
    std::thread clearing([&] {
        handle->RegisterForJobEvents(nullptr);
        cleared = true;
    });
    // A clear that does not wait for the call is done well within this.
    const bool clearedDuringTheCall = WaitUntil([&] { return cleared.load(); }, std::chrono::milliseconds(300));
    // Has to come before the joins: the clear waits for the call and the call waits for this
    // release, so joining first would never end.
    receiver.Release();
    clearing.join();
    events.join();
    EXPECT_FALSE(clearedDuringTheCall) << "the receiver could go while it was being called";
}

TEST(MachineHandleTest, ReceiversComeAndGoWhileAThreadForwardsEvents)
{
    // AddressSanitizer reports a call to a receiver that is gone.
    CWorkingFolder folder;
    WriteJobMapFile(folder.File(""), {"Q1"}, {1});
    std::unique_ptr<IMachine> handle(CreateMarloMachine(nullptr));
    CMarloMachine* machine = MarloMachineOf(handle.get());
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop)
        {
            machine->ForwardEventData(PrintedEvent(1));
            machine->ForwardEventData(PrinterStateEvent());
        }
    });
    for (int round = 0; round < 2000; ++round)
    {
        // The receiver is destroyed at the end of the round, right after its two clears, while the
        // other thread goes on forwarding. That holds only because a clear waits for a call in
        // progress.
        auto receivers = std::make_unique<CRecordingReceivers>();
        handle->RegisterForJobEvents(receivers.get());
        handle->RegisterForDeviceEvents(receivers.get());
        std::this_thread::yield();
        handle->RegisterForJobEvents(nullptr);
        handle->RegisterForDeviceEvents(nullptr);
    }
    // The forwarding still reaches a receiver that stays.
    CRecordingReceivers last;
    handle->RegisterForJobEvents(&last);
    handle->RegisterForDeviceEvents(&last);
    EXPECT_TRUE(WaitUntil([&] { return last.JobEvents() > 0 && last.DeviceEvents() > 0; }));
    // The receiver is declared after the handle and would be destroyed first, with the thread
    // possibly still forwarding, so both registrations are cleared before the thread is stopped.
    handle->RegisterForJobEvents(nullptr);
    handle->RegisterForDeviceEvents(nullptr);
    stop = true;
    events.join();
}
