/*
 * Checks the threads that turn device and ticket events into posted status signals, then the queue
 * that orders timed signals. The thread tests store subscription rows in the database, hand work
 * to a generator or sender, and look at what comes out at the far end, which is either a sender
 * that throws or a loopback server that records posts. Because the work is handled on other
 * threads, results are read after Shutdown. The queue test needs neither database nor threads.
 */
#include "SignalTestSupport.h"

#include "IStatusSignalSender.h"
#include "LogCapture.h"
#include "Polling.h"
#include "SignalDispatcher.h"
#include "StatusTimeScheduling.h"
#include "TimedStatusSignalSender.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>

using namespace SignalTest;

namespace
{
// Counts the signals it is given; the first one throws.
class CThrowingSender : public IStatusSignalSender
{
public:
    int SendStatusSignal(StatusSubTableRecord*) override
    {
        // The count rises before the throw, so the refused call is counted too.
        if (m_calls++ == 0)
            throw std::runtime_error("first signal refused");
        return 0;
    }
    int SendReturnQueueEntry(TicketTableRecord*) override { return 0; }

    // Atomic because the generator's thread raises it while the test's thread owns the object and
    // reads it.
    std::atomic<int> m_calls{0};
};

// Counts the threads of this process by the entries Linux keeps for them under /proc, one
// directory per thread.
size_t ThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

StatusSubTableRecord GlobalDeviceSubscription(const std::wstring& url)
{
    StatusSubTableRecord row;
    row.m_subscription = StatusQuery(L"Brief", L"None");
    row.m_url = url;
    row.m_deviceId = GLOBAL_DEVICE;
    row.m_queueEntryId = L"-1";
    return row;
}

// Empties the queue to learn its order, so the caller can go on with an empty queue, as the queue
// test does.
std::vector<int> Ids(SchedulingQueue& queue)
{
    std::vector<int> ids;
    while (!queue.Sch_empty())
    {
        ids.push_back(queue.Sch_top().GetId());
        queue.Sch_pop();
    }
    return ids;
}
} // namespace

class SignalThreadsTest : public SignalDatabaseTest
{
};

// The stored subscription is what makes each device request reach the sender. Two requests should
// give two calls: the first throws, and the second shows that the thread outlived the exception.
TEST_F(SignalThreadsTest, AGeneratorWhoseRequestThrowsServesTheNext)
{
    AddSubscription(GlobalDeviceSubscription(L"http://127.0.0.1:1/unused"));
    CThrowingSender sender;
    CStatusSignalGeneratorThread generator(&sender, &sender);
    ASSERT_TRUE(generator.Init());
    ASSERT_TRUE(generator.Startup());
    CLogCapture log(0);
    DeviceTableRecord device;
    device.m_deviceId = L"DEV1";
    generator.GenerateDeviceStatusSignal(&device);
    generator.GenerateDeviceStatusSignal(&device);
    generator.Shutdown();
    EXPECT_EQ(sender.m_calls, 2);
    EXPECT_TRUE(log.Contains(L"Exception caught in CStatusSignalGeneratorThread::ProcessTask()"));
}

// Both a device-wide and a ticket-bound subscription point at the same server, so one empty
// request list proves that neither was served.
TEST_F(SignalThreadsTest, ATicketSignalWithoutItsEntrysRowReachesNoOne)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    StatusSubTableRecord global = GlobalDeviceSubscription(UrlOf(subscriber, "/global"));
    global.m_subscription = StatusQuery(L"Brief", L"Brief");
    global.m_senderId = L"Sender2";
    AddSubscription(global);
    StatusSubTableRecord own = global;
    own.m_url = UrlOf(subscriber, "/own");
    own.m_deviceId.clear();
    own.m_queueEntryId = L"qe";
    AddSubscription(own);
    // What a failed read of the row leaves.
    TicketTableRecord unread;
    CDeviceJobEventInfo record;
    // The generator and the controller are both shut down when this returns, so a signal queued by
    // mistake would have been posted before the check below.
    Generate([&](CStatusSignalGeneratorThread& generator) {
        EXPECT_EQ(generator.GenerateTicketStatusSignal(&unread, &record), -1);
    });
    EXPECT_TRUE(subscriber.Requests().empty());
}

TEST_F(SignalThreadsTest, ThreadsDestroyedWithQueuedWorkFreeIt)
{
    // Run under LeakSanitizer: what was queued and never handled is freed.
    AddSubscription(GlobalDeviceSubscription(L"http://127.0.0.1:1/unused"));
    CDeviceJobEventInfo record;
    TicketTableRecord ticket;
    ticket.m_queueEntryId = L"qe";
    DeviceTableRecord device;
    StatusSubTableRecord row = GlobalDeviceSubscription(L"http://127.0.0.1:1/unused");
    {
        CSignalDispatcher sender;
        // Declared after the sender and so destroyed before it, which keeps the sender pointers
        // valid for the generator's whole life. Startup is not called, so the requests accepted
        // below are still queued when the block ends.
        CStatusSignalGeneratorThread generator(&sender, &sender);
        ASSERT_TRUE(generator.Init());
        EXPECT_EQ(generator.GenerateTicketStatusSignal(&ticket, &record), 0);
        EXPECT_EQ(generator.GenerateDeviceStatusSignal(&device), 0);
        EXPECT_EQ(generator.GenerateReuturnQueueEntry(&ticket), 0);
        EXPECT_EQ(sender.SendStatusSignal(&row), 0);
        EXPECT_EQ(sender.SendReturnQueueEntry(&ticket), 0);
    }
    CSignalDispatcher sender;
    CStatusSignalGeneratorThread generator(&sender, &sender);
    // Null input is refused at the call, even on a generator that had no Init.
    EXPECT_EQ(generator.GenerateTicketStatusSignal(nullptr, &record), -1);
    EXPECT_EQ(generator.GenerateDeviceStatusSignal(nullptr), -1);
    EXPECT_EQ(sender.SendStatusSignal(nullptr), -1);
}

TEST_F(SignalThreadsTest, TheControllerPostsOnlyWhenWorkComesAndItsTimedSenderStaysInert)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    StatusSubTableRecord row = AddSubscription(GlobalDeviceSubscription(UrlOf(subscriber)));
    row.m_lastSignal = L"<JMF/>";
    CStatusSignalingController controller;
    EXPECT_EQ(controller.GetJobStatusSignalSenderInterface(), controller.GetDeviceStatusSignalSenderInterface());
    // Taken once the server and the controller exist, so threads they already have are in both
    // counts and the comparison shows just what Startup adds.
    const size_t before = ThreadCount();
    EXPECT_TRUE(controller.Startup());
    EXPECT_EQ(ThreadCount(), before);
    CTimedStatusSignalSender* timed = controller.GetTimedStatuSignalSender();
    ASSERT_NE(timed, nullptr);
    EXPECT_FALSE(timed->IsRunning());
    EXPECT_FALSE(timed->Startup());
    EXPECT_FALSE(timed->Shutdown());
    controller.GetDeviceStatusSignalSenderInterface()->SendStatusSignal(&row);
    // The post is made on another thread, so the request count is read only after Shutdown.
    EXPECT_TRUE(controller.Shutdown());
    EXPECT_EQ(subscriber.Requests().size(), 1u);
    // Its threads are joined; the kernel may list one a moment longer.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == before; })) << ThreadCount() << " threads, " << before
                                                                      << " before";
}

TEST(SchedulingQueueTest, EntriesWaitInAscendingOrderOncePerId)
{
    SchedulingQueue queue;
    queue.Sch_push(TimedSignal(1, 60, 30));
    queue.Sch_push(TimedSignal(2, 60, 10));
    queue.Sch_push(TimedSignal(3, 60, 20));
    queue.Sch_push(TimedSignal(2, 60, 5)); // already queued
    EXPECT_EQ(queue.Sch_size(), 3u);
    // Entry 2 kept its first waiting time of 10, as the second push was ignored, so taking off 10
    // leaves 0 at the top.
    queue.Sch_UpdateWaitingTime(10);
    EXPECT_EQ(queue.Sch_top().m_nWaitingTime, 0);
    EXPECT_EQ(Ids(queue), (std::vector<int>{2, 3, 1}));

    queue.Sch_push(TimedSignal(4, 60, 1));
    queue.Sch_push(TimedSignal(5, 60, 2));
    // The list names the entries to keep: 4 goes although it waits less than 5, and an empty list
    // clears the queue.
    queue.Sch_RemoveUnWanted({5});
    EXPECT_EQ(Ids(queue), (std::vector<int>{5}));
    queue.Sch_push(TimedSignal(6, 60, 1));
    queue.Sch_RemoveUnWanted({});
    EXPECT_TRUE(queue.Sch_empty());
    queue.Sch_pop();
    EXPECT_TRUE(queue.Sch_empty());

    TimedSignal signal(7, 60, 50);
    // The last argument selects the comparison. Under 1 the ID decides, as the waits are 50 and 40
    // in both calls; 2 and 3 give opposite answers for the same pair.
    EXPECT_TRUE(signal(TimedSignal(8, 60, 40), 1));
    EXPECT_FALSE(signal(TimedSignal(7, 60, 40), 1));
    EXPECT_TRUE(signal(TimedSignal(8, 60, 40), 2));
    EXPECT_FALSE(signal(TimedSignal(8, 60, 40), 3));
    EXPECT_EQ((signal - 20).m_nWaitingTime, 30);
}
