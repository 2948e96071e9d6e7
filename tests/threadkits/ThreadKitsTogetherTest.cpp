// The pool's and the MIME decoder's mailbox threads and sync events share
// their class names; in one process each user must still get its own.
#include "MessageableWorkerThread.h"
#include "PlatformMessageableWorkerThread.h"
#include "PlatformSyncEvent.h"
#include "SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace
{
// Notes whether event 7 reached the worker. The flag is atomic because the worker writes it while
// the test's thread reads it.
class CPoolSideThread : public CMessageableWorkerThread
{
public:
    std::atomic<bool> m_saw7{false};

protected:
    bool ProcessEvent(int type, void* data) override
    {
        // The old value is kept in the condition, so a later event of another type cannot clear
        // the flag. The base class still handles the event and decides the result.
        m_saw7 = m_saw7 || type == 7;
        return CMessageableWorkerThread::ProcessEvent(type, data);
    }
};

class CDecoderSideThread : public platformkit::CMessageableWorkerThread
{
public:
    std::atomic<bool> m_bootUpRan{false};
    std::atomic<bool> m_saw104{false};

    bool BootUp() override
    {
        // Set on the way through start-up, so the test can tell that this override was called and
        // not just the base class's version.
        m_bootUpRan = true;
        return true;
    }
    bool ProcessEvent(int type, void* data) override
    {
        m_saw104 = m_saw104 || type == 104;
        return platformkit::CMessageableWorkerThread::ProcessEvent(type, data);
    }
};
} // namespace

TEST(ThreadKitsTogether, EachLibraryKeepsItsOwnClasses)
{
    // Checked at compile time: the same class name in two namespaces must mean two types.
    static_assert(!std::is_same<CMessageableWorkerThread, platformkit::CMessageableWorkerThread>::value);
    static_assert(!std::is_same<CSyncEvent, platformkit::CSyncEvent>::value);
    // The names are compared as string contents, not as pointers; different type names also keep
    // the linker from merging the two classes.
    EXPECT_NE(std::string(typeid(CMessageableWorkerThread).name()),
              std::string(typeid(platformkit::CMessageableWorkerThread).name()));
    EXPECT_NE(std::string(typeid(CSyncEvent).name()), std::string(typeid(platformkit::CSyncEvent).name()));
}

TEST(ThreadKitsTogether, BothMailboxThreadsRunSideBySideWithTheirOwnRules)
{
    CPoolSideThread poolSide;
    CDecoderSideThread decoderSide;
    ASSERT_TRUE(poolSide.Init());

    // Before the start the pool's thread keeps an event for later; the
    // decoder's refuses it.
    EXPECT_TRUE(poolSide.SendEvent(7, nullptr));
    // The same event as above, refused because this thread has not been created or run yet.
    EXPECT_FALSE(decoderSide.SendEvent(7, nullptr));

    ASSERT_TRUE(poolSide.Startup());
    // The decoder's thread starts in two steps, Create and then Run, where the pool's needs one
    // Startup call after Init. ASSERT stops the test here on failure, since the waits below need
    // running threads.
    ASSERT_EQ(decoderSide.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(decoderSide.Run(), wxTHREAD_NO_ERROR);
    EXPECT_TRUE(poolSide.WaitForBootUp());
    EXPECT_TRUE(decoderSide.WaitForBootUp());
    EXPECT_TRUE(decoderSide.m_bootUpRan);

    // Event 7 was queued before the start, so the flag is read only after this wait.
    EXPECT_TRUE(poolSide.WaitTillCurrentEventIsProcessed());
    EXPECT_TRUE(poolSide.m_saw7);
    // The decoder's thread accepts events now that it runs.
    EXPECT_TRUE(decoderSide.SendEvent(104, nullptr));
    EXPECT_TRUE(decoderSide.WaitTillCurrentEventIsProcessed());
    EXPECT_TRUE(decoderSide.m_saw104);

    // Both threads are stopped before their objects go out of scope.
    EXPECT_TRUE(poolSide.Shutdown());
    EXPECT_TRUE(decoderSide.ShutDown());
}

TEST(ThreadKitsTogether, BothSyncEventsTimeOutAlike)
{
    CSyncEvent poolSide;
    platformkit::CSyncEvent decoderSide;
    // Nothing signals either event, so both waits run out, and both classes must report that with
    // the same value, 2.
    EXPECT_EQ(poolSide.Wait(10), 2);
    EXPECT_EQ(decoderSide.Wait(10), 2);
}
