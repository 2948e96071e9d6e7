/*
 * Tests how signals and queue entry returns are queued per destination and posted. The first half
 * drives CPostLanes directly with a made-up clock: items are added, taken with a key, and settled
 * with that key as posted or failed, which decides when the lane may be taken again. The second
 * half runs CSignalDispatcher against local servers that answer, fail, hold their answer or stay
 * silent, and reads the outcome from the subscription table, the log and the recorded requests.
 * Rows are read back after Shutdown or a bounded wait, because the posts run on other threads.
 */
#include "SignalTestSupport.h"

#include "ConfigStore.h"
#include "LogCapture.h"
#include "Loopback.h"
#include "Polling.h"
#include "PostLanes.h"
#include "SignalDispatcher.h"
#include "StoppedSubscriptions.h"
#include "StringUtils.h"
#include "TicketTaskTexts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace SignalTest;
using namespace std::chrono_literals;

namespace
{
using Clock = CPostLanes::Clock;

// The id is what tells two signals to one URL apart in the text Taken gives, so the tests use it
// to check the order within a lane.
std::unique_ptr<CSenderData> Signal(const std::wstring& url, int id)
{
    StatusSubTableRecord row;
    row.m_url = url;
    row.m_id = id;
    return std::make_unique<CSenderData>(row);
}

std::unique_ptr<CSenderData> Return(const std::wstring& url, const std::wstring& queueEntryId)
{
    TicketTableRecord row;
    row.m_jmfReturnUrl = url;
    row.m_queueEntryId = queueEntryId;
    return std::make_unique<CSenderData>(row);
}

// What Take gives: "S <url> <id>" for a signal, "R <url> <entry>" for a
// return, "-" for nothing.
std::string Taken(CPostLanes& lanes, Clock::time_point now, CPostLanes::Key& key)
{
    // Take hands over the item and sets the key, which the test must later give to Settle. The
    // item itself ends with this function, since the tests need its text only.
    const std::unique_ptr<CSenderData> item = lanes.Take(now, key);
    if (!item)
        return "-";
    const std::string url = StringUtils::UTF8FromUni(item->Url());
    return item->m_bReturnQueueEntry ? "R " + url + " " + StringUtils::UTF8FromUni(item->m_pTicket->m_queueEntryId)
                                     : "S " + url + " " + std::to_string(item->m_pSubscription->m_id);
}

// The captured lines, for a failure's message.
std::string Joined(const CLogCapture& log)
{
    std::string text;
    for (const std::wstring& line : log.Messages())
        text += StringUtils::UTF8FromUni(line) + "\n";
    return text;
}
} // namespace

// Signals and returns to one URL have lanes of their own: "R a qe1" comes out while "S a 1" is
// still unsettled. Within a lane the next item has to wait for Settle.
TEST(PostLanesTest, EachDestinationIsPostedInOrderAndTakesItsTurnApart)
{
    CPostLanes lanes;
    const Clock::time_point now = Clock::now();
    lanes.Add(Signal(L"a", 1));
    lanes.Add(Signal(L"a", 2));
    lanes.Add(Signal(L"b", 3));
    lanes.Add(Return(L"a", L"qe1"));
    CPostLanes::Key a;
    CPostLanes::Key other;
    EXPECT_EQ(Taken(lanes, now, a), "S a 1");
    // While a's signal is posted, its next one waits; others do not.
    EXPECT_EQ(Taken(lanes, now, other), "S b 3");
    lanes.Settle(other, true, now);
    EXPECT_EQ(Taken(lanes, now, other), "R a qe1");
    // Only signal 2 is left, and it waits behind signal 1, whose key has not been settled.
    EXPECT_EQ(Taken(lanes, now, other), "-");
    EXPECT_FALSE(lanes.Empty());
    lanes.Settle(a, true, now);
    EXPECT_EQ(Taken(lanes, now, a), "S a 2");
    lanes.Settle(a, true, now);
    // The failed return is not queued again: the lanes are empty afterwards.
    lanes.Settle(other, false, now);
    EXPECT_TRUE(lanes.Empty());
    EXPECT_EQ(lanes.Waiting(), 0u);
}

TEST(PostLanesTest, AFailingDestinationPausesLongerAfterEachFailureUpToTheBound)
{
    CPostLanes lanes;
    Clock::time_point now = Clock::now();
    CPostLanes::Key key;
    // Ten signals are just enough: eight are used up by the failures in the loop, the ninth by the
    // success and the tenth by the last failure.
    for (int id = 1; id <= 10; ++id)
        lanes.Add(Signal(L"down", id));
    // The pause doubles from one second. The seventh would be 64 seconds and is cut to the bound
    // of 60, where it stays.
    const std::chrono::seconds expected[] = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    for (const auto pause : expected)
    {
        ASSERT_NE(Taken(lanes, now, key), "-");
        lanes.Settle(key, false, now);
        // One millisecond before the end nothing is given. The next turn of the loop takes at
        // exactly now + pause, so the end itself already counts as over.
        EXPECT_EQ(Taken(lanes, now + pause - 1ms, key), "-");
        EXPECT_EQ(lanes.NextPauseEnd(), now + pause);
        now += pause;
    }
    // A success ends the pauses.
    ASSERT_NE(Taken(lanes, now, key), "-");
    lanes.Settle(key, true, now);
    // Taken at the same time as the success was settled, so no pause is left over from the eight
    // failures.
    EXPECT_EQ(Taken(lanes, now, key), "S down 10");
    lanes.Settle(key, false, now);
    EXPECT_FALSE(lanes.NextPauseEnd()) << "nothing waits";
    EXPECT_TRUE(lanes.Empty());
}

TEST(PostLanesTest, OnlyABoundedNumberOfFailedDestinationsArePostedAtOnce)
{
    CPostLanes::SBounds bounds;
    bounds.m_nFailingPosts = 2;
    CPostLanes lanes(bounds);
    Clock::time_point now = Clock::now();
    const std::vector<std::wstring> dead = {L"d1", L"d2", L"d3"};
    for (const std::wstring& url : dead)
    {
        // Three signals for each destination: one for the first failure, one for the bounded
        // round, and one that still waits when the lanes are stopped.
        lanes.Add(Signal(url, 1));
        lanes.Add(Signal(url, 2));
        lanes.Add(Signal(url, 4));
    }
    // Each dead destination fails once; until then none is known to fail.
    std::vector<CPostLanes::Key> keys(dead.size());
    for (CPostLanes::Key& key : keys)
        ASSERT_NE(Taken(lanes, now, key), "-");
    for (const CPostLanes::Key& key : keys)
        lanes.Settle(key, false, now);
    // One second is the pause after a first failure, so from here on the bound alone can hold a
    // dead destination back, not its pause.
    now += std::chrono::seconds(1);
    lanes.Add(Signal(L"healthy", 3));
    // Two dead ones are posted; the third waits for one of them, a healthy
    // one does not.
    std::vector<CPostLanes::Key> busy;
    std::vector<std::string> taken;
    // Four takes for four waiting destinations: with a bound of two, one take must come back
    // empty. The order of the turns is left open, so the results are sorted, and "-" sorts before
    // "S d", which sorts before "S healthy 3".
    for (CPostLanes::Key key; taken.size() < 4;)
    {
        taken.push_back(Taken(lanes, now, key));
        if (taken.back() != "-")
            busy.push_back(key);
    }
    std::sort(taken.begin(), taken.end());
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0], "-");
    EXPECT_EQ(taken[1].substr(0, 3), "S d");
    EXPECT_EQ(taken[2].substr(0, 3), "S d");
    EXPECT_EQ(taken[3], "S healthy 3");
    // The third destination waits for a free place and not for a time, so there is no pause end to
    // report.
    EXPECT_FALSE(lanes.NextPauseEnd());
    const auto failing = std::find_if(busy.begin(), busy.end(), [](const auto& key) { return key.second != L"healthy"; });
    ASSERT_NE(failing, busy.end());
    // The failure frees one of the two places, and the destination that had none gets it. The
    // check below makes sure that it is not one of those taken before.
    lanes.Settle(*failing, false, now);
    CPostLanes::Key third;
    EXPECT_EQ(Taken(lanes, now, third).substr(0, 3), "S d");
    EXPECT_EQ(std::count_if(busy.begin(), busy.end(), [&](const auto& key) { return key == third; }), 0);
    CPostLanes::Key none;
    // A minute later the pause of the lane that failed again is over, but the two other dead
    // destinations are still being posted and fill the bound of two.
    EXPECT_EQ(Taken(lanes, now + std::chrono::minutes(1), none), "-");
    // Once stopping every lane is tried.
    lanes.Stop();
    // The clock is back at the time of the second failure, so this take passes both the pause and
    // the bound. It gets the third signal of the lane that failed twice.
    EXPECT_EQ(Taken(lanes, now, none).substr(0, 3), "S d");
}

TEST(PostLanesTest, ADestinationIsKnownToFailForAWhileAfterItsLastFailure)
{
    CPostLanes::SBounds bounds;
    bounds.m_nFailingPosts = 1;
    CPostLanes lanes(bounds);
    Clock::time_point now = Clock::now();
    // Queues one signal for each of two destinations, tries to take both before settling either,
    // and gives the number of tries that came back empty. With a bound of one that is 0 while
    // neither is known to fail and 1 once both are.
    const auto round = [&](int id) {
        lanes.Add(Signal(L"d1", id));
        lanes.Add(Signal(L"d2", id));
        std::vector<std::string> taken;
        std::vector<CPostLanes::Key> keys;
        for (CPostLanes::Key key; taken.size() < 2;)
        {
            taken.push_back(Taken(lanes, now, key));
            if (taken.back() != "-")
                keys.push_back(key);
        }
        for (const CPostLanes::Key& key : keys)
            lanes.Settle(key, false, now);
        return std::count(taken.begin(), taken.end(), "-");
    };
    EXPECT_EQ(round(1), 0) << "not known to fail yet";
    // Nothing was queued to them for minutes: still known.
    now += std::chrono::minutes(10);
    EXPECT_EQ(round(2), 1);
    CPostLanes::Key none;
    // Round 2 left one signal waiting for the single place. It is posted and failed here, so that
    // round 3 starts with empty lanes and the last failure lies at the current time.
    while (Taken(lanes, now, none) != "-")
        lanes.Settle(none, false, now);
    // Forgotten once the memory has passed.
    now += bounds.m_failureMemory + std::chrono::minutes(1);
    // Round 3 shows the effect: both destinations are taken at once again, as in round 1.
    EXPECT_EQ(Taken(lanes, now, none), "-");
    EXPECT_EQ(round(3), 0);
}

TEST(PostLanesTest, APausedLaneKeepsItsNewestSignalsAndEveryReturn)
{
    CPostLanes::SBounds bounds;
    bounds.m_nSignalsPerLane = 3;
    CPostLanes lanes(bounds);
    const Clock::time_point now = Clock::now();
    CPostLanes::Key key;
    lanes.Add(Signal(L"down", 0));
    ASSERT_EQ(Taken(lanes, now, key), "S down 0");
    // This failure is what makes the bound of three apply: a lane that has not failed keeps more,
    // as the next test shows.
    lanes.Settle(key, false, now);
    std::vector<size_t> notices;
    for (int id = 1; id <= 5; ++id)
    {
        const auto notice = lanes.Add(Signal(L"down", id));
        lanes.Add(Return(L"down", L"qe" + std::to_wstring(id)));
        // Signals 1 to 3 fit. Signal 4 pushes out signal 1 and gives the notice; signal 5 pushes
        // out signal 2 silently. Signals 3, 4 and 5 remain, and the five returns are not counted
        // against the bound.
        notices.push_back(notice ? notice->m_nDropped : 0);
        if (notice)
        {
            EXPECT_EQ(std::make_pair(notice->m_url, notice->m_nFailures), std::make_pair(std::wstring(L"down"), 1));
        }
    }
    // One notice until the lane is tried again.
    EXPECT_EQ(notices, (std::vector<size_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(lanes.Waiting(), 3u + 5u);
    // The lane never taken has the first turn.
    CPostLanes::Key returns;
    EXPECT_EQ(Taken(lanes, now + 1s, returns), "R down qe1");
    EXPECT_EQ(Taken(lanes, now + 1s, key), "S down 3");
    // Taking signal 3 left 4 and 5, so 6 fits as the third. Signal 7 pushes one out, and since the
    // lane was tried in between there is a new notice, whose count starts again at one.
    EXPECT_EQ(lanes.Add(Signal(L"down", 6)), std::nullopt);
    EXPECT_EQ(lanes.Add(Signal(L"down", 7))->m_nDropped, 1u);
}

TEST(PostLanesTest, ALaneThatPostsKeepsABurstUntilItFails)
{
    CPostLanes::SBounds bounds;
    bounds.m_nSignalsPerLane = 3;
    CPostLanes lanes(bounds);
    const Clock::time_point now = Clock::now();
    CPostLanes::Key key;
    // Five signals against a bound of three, and none is dropped, because this lane has not failed
    // yet.
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(lanes.Add(Signal(L"busy", id)), std::nullopt);
    EXPECT_EQ(lanes.Waiting(), 5u);
    ASSERT_EQ(Taken(lanes, now, key), "S busy 1");
    lanes.Settle(key, true, now);
    ASSERT_EQ(Taken(lanes, now, key), "S busy 2");
    // Failing, it keeps its newest signals only.
    lanes.Settle(key, false, now);
    // Signals 3, 4 and 5 were waiting when the post of 2 failed. Adding 6 makes four, so the
    // oldest, 3, is dropped and 4 is the next to be posted.
    const auto notice = lanes.Add(Signal(L"busy", 6));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->m_nDropped, 1u);
    EXPECT_EQ(Taken(lanes, now + 1s, key), "S busy 4");
}

TEST(PostLanesTest, OnceStoppingNoLanePausesAndAFailedOneGivesUpTheRest)
{
    CPostLanes lanes;
    const Clock::time_point now = Clock::now();
    CPostLanes::Key key;
    for (int id = 1; id <= 3; ++id)
        lanes.Add(Signal(L"down", id));
    lanes.Add(Signal(L"up", 4));
    ASSERT_EQ(Taken(lanes, now, key), "S down 1");
    lanes.Settle(key, false, now);
    lanes.Stop();
    CPostLanes::Key up;
    EXPECT_EQ(Taken(lanes, now, up), "S up 4");
    // Taken at the very time of the failure: without Stop the lane would pause for a second first.
    EXPECT_EQ(Taken(lanes, now, key), "S down 2");
    // Settle gives back what the lane gives up, here signal 3. A lane that fails during the stop
    // is not tried again, so a dead destination costs the stop one more post and not one for each
    // waiting signal.
    EXPECT_EQ(lanes.Settle(key, false, now).size(), 1u);
    EXPECT_EQ(lanes.Settle(up, true, now).size(), 0u);
    EXPECT_TRUE(lanes.Empty());
}

class SignalDispatcherTest : public SignalDatabaseTest
{
protected:
    void SetUp() override
    {
        SignalDatabaseTest::SetUp();
        // Two seconds let a post to a silent subscriber end soon. Tests that need a post to
        // outlast their own waits set 60 themselves, and TearDown resets the value for them too.
        ConfigStore::SetIntAttribute("Socket/PostTimeout", 2);
    }
    void TearDown() override
    {
        ConfigStore::SetIntAttribute("Socket/PostTimeout", 0);
        SignalDatabaseTest::TearDown();
    }

    // Adds a row and returns it with a signal set in memory only. The stored row has no signal and
    // no send status yet, so a later "-" means that no outcome was written. The response can be
    // seeded to tell a kept answer from a replaced one.
    static StatusSubTableRecord Subscription(const std::wstring& url, const std::wstring& response = L"")
    {
        StatusSubTableRecord row;
        row.m_subscription = StatusQuery(L"Brief", L"None");
        row.m_url = url;
        row.m_queueEntryId = L"qe";
        row.m_response = response;
        row = AddSubscription(row);
        row.m_lastSignal = L"<JMF/>";
        return row;
    }
};

TEST_F(SignalDispatcherTest, ASilentSubscriberHoldsUpNoOther)
{
    // Accepts connections (the kernel does) and never answers.
    SListener silent;
    CRecordingServer healthy(OK_REPLY);
    ASSERT_TRUE(silent.Ready() && healthy.Ready());
    StatusSubTableRecord silentRow = Subscription(L"http://127.0.0.1:" + std::to_wstring(silent.m_nPort) + L"/");
    StatusSubTableRecord healthyRow = Subscription(UrlOf(healthy));

    CLogCapture log(1);
    CSignalDispatcher dispatcher;
    dispatcher.StartUp();
    dispatcher.SendStatusSignal(&silentRow);
    dispatcher.SendStatusSignal(&silentRow);
    const Clock::time_point queued = Clock::now();
    dispatcher.SendStatusSignal(&healthyRow);
    while (healthy.Requests().empty() && Clock::now() - queued < 10s)
        std::this_thread::sleep_for(5ms);
    // Less than the post time-out of two seconds, so the healthy post cannot have waited for the
    // silent one to end.
    EXPECT_LT(Clock::now() - queued, 1s);
    EXPECT_EQ(SendStatus(silentRow.m_id), "-") << "the silent post is still waiting";

    // The silent post ends at the post time-out; at the stop its lane gives
    // up the signal behind it.
    dispatcher.Shutdown();
    EXPECT_EQ(SendStatus(silentRow.m_id), "0");
    EXPECT_EQ(SendStatus(healthyRow.m_id), "1");
    EXPECT_EQ(healthy.Requests().size(), 1u);
    EXPECT_TRUE(log.Contains(L"1 signals to http://127.0.0.1:" + std::to_wstring(silent.m_nPort) + L"/ given up"));
}

TEST_F(SignalDispatcherTest, SignalsQueuedBackToBackWhilePostersIdleArePostedAtOnce)
{
    // Posts that wait long for their answer: a lane without a poster of its
    // own would wait behind one of them.
    ConfigStore::SetIntAttribute("Socket/PostTimeout", 60);
    // The burst is twice the number of posters that can be idle, so reusing the idle ones is not
    // enough: each lane of the burst needs a poster at the same time.
    const size_t IDLE = 8;
    const size_t BURST = 16;
    CSignalDispatcher dispatcher;
    dispatcher.StartUp();

    // Posters made by earlier signals, all idle again.
    std::vector<std::unique_ptr<CRecordingServer>> healthy;
    std::vector<StatusSubTableRecord> healthyRows;
    for (size_t i = 0; i < IDLE; ++i)
    {
        healthy.push_back(std::make_unique<CRecordingServer>(OK_REPLY));
        ASSERT_TRUE(healthy.back()->Ready());
        healthyRows.push_back(Subscription(UrlOf(*healthy.back())));
    }
    for (StatusSubTableRecord& row : healthyRows)
        dispatcher.SendStatusSignal(&row);
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(healthyRows.begin(), healthyRows.end(),
                           [](const StatusSubTableRecord& row) { return SendStatus(row.m_id) == "1"; });
    }, 10s));

    // Subscribers that take the request and never answer.
    std::vector<std::unique_ptr<SListener>> silent;
    std::vector<StatusSubTableRecord> silentRows;
    for (size_t i = 0; i < BURST; ++i)
    {
        silent.push_back(std::make_unique<SListener>());
        ASSERT_TRUE(silent.back()->Ready());
        silentRows.push_back(Subscription(L"http://127.0.0.1:" + std::to_wstring(silent.back()->m_nPort) + L"/"));
    }
    std::atomic<size_t> reached{0};
    std::vector<std::unique_ptr<ISocket>> accepted(BURST);
    std::vector<std::thread> acceptors;
    for (size_t i = 0; i < BURST; ++i)
        acceptors.emplace_back([&, i] {
            // Each thread writes its own element of a vector that is not resized meanwhile, so
            // only the counter has to be atomic. Keeping the socket open leaves the post waiting
            // for its answer.
            accepted[i] = silent[i]->Accept();
            ++reached;
        });
    for (StatusSubTableRecord& row : silentRows)
        dispatcher.SendStatusSignal(&row);
    // Twenty seconds is well under the time-out of sixty, so a signal queued behind a silent post
    // could not arrive in time. The check does not leave the test on failure, because the threads
    // below must still be joined.
    EXPECT_TRUE(WaitUntil([&] { return reached == BURST; }, 20s)) << reached << " of " << BURST << " reached";

    // Unblocks the acceptors still waiting, then ends the waiting posts.
    std::vector<std::unique_ptr<ISocket>> unblocking;
    for (size_t i = 0; i < BURST; ++i)
        unblocking.push_back(silent[i]->Connect());
    // Joined before the sockets are cleared, since the threads write to that vector. Closing the
    // sockets then ends the posts, which would otherwise keep Shutdown waiting.
    for (std::thread& acceptor : acceptors)
        acceptor.join();
    accepted.clear();
    silent.clear();
    unblocking.clear();
    dispatcher.Shutdown();
}

TEST_F(SignalDispatcherTest, EachPostLeavesItsOutcomeOnItsRowInOneWrite)
{
    const char* const EMPTY_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n";
    struct Case
    {
        const char* name;
        const char* reply;
        const char* sendStatus;
        const wchar_t* response;
    };
    const Case cases[] = {
        {"an answer is stored", OK_REPLY, "1", L"OK"},
        {"an empty answer keeps the stored one", EMPTY_REPLY, "1", L"earlier"},
        {"a failed post stores the signal and false", FAILING_REPLY, "0", L"earlier"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CRecordingServer subscriber(test.reply);
        ASSERT_TRUE(subscriber.Ready());
        StatusSubTableRecord row = Subscription(UrlOf(subscriber), L"earlier");
        // Shares the URL but not the id: an outcome written by URL instead of by row would show up
        // here.
        const StatusSubTableRecord bystander = Subscription(UrlOf(subscriber), L"earlier");

        // Capturing starts after both rows were added, so the count below covers the dispatcher's
        // own writes. Shutdown comes before the count, so that no write is still to come.
        CLogCapture log;
        CSignalDispatcher dispatcher;
        dispatcher.StartUp();
        dispatcher.SendStatusSignal(&row);
        dispatcher.Shutdown();

        ASSERT_EQ(subscriber.Requests().size(), 1u);
        const std::vector<std::wstring> lines = log.Messages();
        const auto writes = std::count_if(lines.begin(), lines.end(), [](const std::wstring& line) {
            return line.rfind(L"UPDATE `STATSSUBS`", 0) == 0;
        });
        EXPECT_EQ(writes, 1);
        const StatusSubTableRecord stored = Stored(row.m_id);
        EXPECT_EQ(stored.m_lastSignal, L"<JMF/>");
        EXPECT_EQ(SendStatus(row.m_id), test.sendStatus);
        EXPECT_EQ(stored.m_response, test.response);
        EXPECT_TRUE(Stored(bystander.m_id).m_lastSignal.empty());
        EXPECT_EQ(SendStatus(bystander.m_id), "-");
        EXPECT_EQ(Stored(bystander.m_id).m_response, L"earlier");
    }
}

TEST_F(SignalDispatcherTest, SignalsHeldBackByFailedPostsGoOnlyToSubscriptionsStillSendingThere)
{
    CRecordingServer subscriber(FAILING_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    const auto withSignal = [](StatusSubTableRecord row, const std::wstring& name) {
        row.m_lastSignal = L"<JMF ID=\"" + name + L"\"/>";
        return row;
    };
    // Three rows with one URL share one lane, so the failure of the first signal holds back the
    // signals of all three.
    StatusSubTableRecord stopped = Subscription(UrlOf(subscriber));
    StatusSubTableRecord moved = Subscription(UrlOf(subscriber));
    StatusSubTableRecord kept = Subscription(UrlOf(subscriber));

    CSignalDispatcher dispatcher;
    dispatcher.StartUp();
    StatusSubTableRecord first = withSignal(stopped, L"stopped-1");
    dispatcher.SendStatusSignal(&first);
    ASSERT_TRUE(WaitUntil([&] { return SendStatus(stopped.m_id) == "0"; }, 10s));

    // The subscriber is back; meanwhile one channel was stopped and one
    // subscribed again to another URL.
    subscriber.SetReply(OK_REPLY);
    ASSERT_TRUE(Subscriptions()->DeleteRecord(stopped.m_id));
    StatusSubTableRecord elsewhere = Stored(moved.m_id);
    elsewhere.m_url = L"http://127.0.0.1:9/elsewhere";
    ASSERT_TRUE(Subscriptions()->UpdateRecord(moved.m_id, elsewhere));
    // Those behind the kept one were held back as well, although the lane
    // posts again before their turn.
    for (auto [row, name] : {std::make_pair(stopped, L"stopped-2"), std::make_pair(moved, L"moved-1"),
                             std::make_pair(kept, L"kept-1"), std::make_pair(stopped, L"stopped-3"),
                             std::make_pair(moved, L"moved-2")})
    {
        // Built from the copies made before the rows changed, so even the moved channel's signals
        // carry the old URL and join the lane that failed. What the table says now has to decide
        // whether they go out.
        StatusSubTableRecord signal = withSignal(row, name);
        dispatcher.SendStatusSignal(&signal);
    }
    // The lane posts in order; the stop posts what is left.
    WaitUntil([&] { return subscriber.Requests().size() >= 2; }, 10s);
    dispatcher.Shutdown();

    const std::vector<std::string> requests = subscriber.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("stopped-1"), std::string::npos);
    EXPECT_NE(requests[1].find("kept-1"), std::string::npos);
    EXPECT_EQ(SendStatus(kept.m_id), "1");
    EXPECT_EQ(SendStatus(moved.m_id), "-");
}

TEST_F(SignalDispatcherTest, AStoppedChannelGetsNothingQueuedBehindASlowPostWhileARowRemovedWithItsJobDoes)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    // The channels share one URL and differ in their query id, so stopping one must leave the
    // others in the same lane alone.
    const auto channel = [&](const std::wstring& queryId) {
        StatusSubTableRecord row;
        row.m_subscription = StatusQuery(L"Brief", L"None");
        row.m_url = UrlOf(subscriber);
        row.m_referenceId = queryId;
        return AddSubscription(row);
    };
    const StatusSubTableRecord stopped = channel(L"Q-STOPPED");
    const StatusSubTableRecord removedWithJob = channel(L"Q-JOB");
    const StatusSubTableRecord kept = channel(L"Q-KEPT");
    CSignalDispatcher dispatcher;
    const auto send = [&](StatusSubTableRecord row, const std::wstring& name) {
        row.m_lastSignal = L"<JMF ID=\"" + name + L"\"/>";
        dispatcher.SendStatusSignal(&row);
    };

    dispatcher.StartUp();
    // The server records a request but keeps its answer back, so the lane stays busy and the four
    // signals sent next have to queue behind it.
    subscriber.Hold();
    send(stopped, L"on-the-wire");
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Requests().size() == 1; }, 10s));
    for (auto [row, name] : {std::make_pair(stopped, L"stopped-1"), std::make_pair(removedWithJob, L"job-1"),
                             std::make_pair(kept, L"kept-1"), std::make_pair(stopped, L"stopped-2")})
        send(row, name);
    // The channel is stopped by its URL and query, which waits for the post
    // on the wire; the job's row goes as a removed job's rows go.
    std::thread stop([&] {
        StatusSubTableRecord match;
        match.m_url = stopped.m_url;
        match.m_referenceId = L"Q-STOPPED";
        EXPECT_TRUE(Subscriptions()->RemoveRecords(match));
    });
    // The answer is released only after the stop has been noted. Otherwise the lane could go on
    // and post stopped-1 before the stop took effect.
    EXPECT_TRUE(WaitUntil([&] { return StoppedSubscriptions::WasStopped(stopped.m_id); }, 10s));
    // The row is gone, yet job-1 is still expected to arrive. No post of this lane has failed,
    // unlike in the test before, where deleting the row was enough to keep the signal from being
    // sent.
    ASSERT_TRUE(Subscriptions()->DeleteRecord(removedWithJob.m_id));
    subscriber.Release();
    stop.join();
    dispatcher.Shutdown();

    std::vector<std::string> names;
    // Going through the requests in order makes the list show the order of arrival as well. The
    // quotes match the whole ID and not a part of a longer one.
    for (const std::string& request : subscriber.Requests())
        for (const char* name : {"on-the-wire", "stopped-1", "job-1", "kept-1", "stopped-2"})
            if (request.find(std::string("\"") + name + "\"") != std::string::npos)
                names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"on-the-wire", "job-1", "kept-1"}));
}

TEST_F(SignalDispatcherTest, TheStopPostsWithinItsOwnTimeAndKeepsAReturnItCouldNotMake)
{
    // Waits of a minute each: only the stop's own time bounds the posts.
    ConfigStore::SetIntAttribute("Socket/PostTimeout", 60);
    SListener silent;
    ASSERT_TRUE(silent.Ready());
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(silent.m_nPort) + L"/";
    StatusSubTableRecord first = Subscription(url);
    StatusSubTableRecord second = Subscription(url);
    Register(url + L"return");
    TicketTableRecord ticket;
    ticket.m_jdf = L"<JDF/>";
    ticket.m_jobId = L"J-KEPT";
    ticket.m_status = 11;
    ticket.m_jmfReturnUrl = url + L"return";
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    ASSERT_TRUE(tickets->AddTicket(&ticket));
    // The mark starts as returned, so the failed mark read at the end must come from the stop.
    ASSERT_TRUE(tickets->Update_JDFSendStatus(ticket.m_queueEntryId, TicketTask::Send_Returned));

    CLogCapture log(1);
    // Not started: everything waits for the stop.
    CSignalDispatcher dispatcher;
    // The first subscription is queued twice, around the second. Its first signal is the one
    // tried, so those given up are named in the order second, first.
    for (StatusSubTableRecord* row : {&first, &second, &first})
        dispatcher.SendStatusSignal(row);
    dispatcher.SendReturnQueueEntry(&ticket);
    const Clock::time_point stopped = Clock::now();
    dispatcher.Shutdown(1s);
    // The limit lies far above the second given to the stop and far below the time-out of a
    // minute, so slow machines pass while an uncut post does not.
    EXPECT_LT(Clock::now() - stopped, 30s) << "a post alone would have waited a minute";

    EXPECT_EQ(SendStatus(first.m_id), "0");
    EXPECT_TRUE(log.Contains(L"2 signals to " + url + L" given up")) << Joined(log);
    EXPECT_TRUE(log.Contains(L"subscriptions " + std::to_wstring(second.m_id) + L" " + std::to_wstring(first.m_id)))
        << Joined(log);
    int mark = 0;
    ASSERT_TRUE(tickets->GetJDFSendStatus(ticket.m_queueEntryId, mark));
    EXPECT_EQ(mark, TicketTask::Send_ReturnFailed) << "the next start makes the return";
}

TEST_F(SignalDispatcherTest, AtTheEndOfTheStopsTimeThePostUnderWayIsCutAndWhatWaitsIsGivenUp)
{
    ConfigStore::SetIntAttribute("Socket/PostTimeout", 60);
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    const std::wstring url = UrlOf(subscriber);
    StatusSubTableRecord row = Subscription(url);
    CLogCapture log(1);
    CSignalDispatcher dispatcher;
    dispatcher.StartUp();
    subscriber.Hold();
    // One signal goes on the wire and is held there. The other two wait behind it and make up the
    // two given up below.
    for (int signal = 0; signal < 3; ++signal)
        dispatcher.SendStatusSignal(&row);
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Requests().size() == 1; }, 10s));

    const Clock::time_point stopped = Clock::now();
    dispatcher.Shutdown(100ms);
    EXPECT_LT(Clock::now() - stopped, 30s) << "the held post alone would have waited a minute";
    EXPECT_TRUE(log.Contains(L"the post to " + url + L" under way is cut")) << Joined(log);
    EXPECT_TRUE(log.Contains(L"2 signals to " + url + L" given up")) << Joined(log);
    EXPECT_EQ(SendStatus(row.m_id), "0");
    // With the server answering again the count still stays at one: the signals given up are not
    // sent late.
    subscriber.Release();
    EXPECT_EQ(subscriber.Requests().size(), 1u);
    // Work that comes later is given up at once.
    dispatcher.SendStatusSignal(&row);
    EXPECT_TRUE(log.Contains(L"1 signals to " + url + L" given up (queued after the stop)")) << Joined(log);
}

TEST_F(SignalDispatcherTest, AChannelsStopIsAnsweredOnlyOnceItsPostUnderWayEnded)
{
    CRecordingServer subscriber(OK_REPLY);
    CRecordingServer other(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready() && other.Ready());
    StatusSubTableRecord stopped = Subscription(UrlOf(subscriber));
    StatusSubTableRecord elsewhere = Subscription(UrlOf(other));
    CSignalDispatcher dispatcher;
    dispatcher.StartUp();
    subscriber.Hold();
    dispatcher.SendStatusSignal(&stopped);
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Requests().size() == 1; }, 10s));

    std::atomic<bool> answered{false};
    // The removal blocks until the held post ends, so it needs a thread of its own. The flag is
    // set after the call returns and so shows when the stop was answered.
    std::thread stop([&] {
        StatusSubTableRecord match;
        match.m_url = stopped.m_url;
        EXPECT_TRUE(Subscriptions()->RemoveRecords(match));
        answered = true;
    });
    // Another channel's post goes out meanwhile; the stop still waits.
    dispatcher.SendStatusSignal(&elsewhere);
    EXPECT_TRUE(WaitUntil([&] { return SendStatus(elsewhere.m_id) == "1"; }, 10s));
    // The row leaves the table while the call is still waiting, so a missing row does not mean
    // that the channel's last post has ended.
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<StatusSubTableRecord> rows;
        Subscriptions()->GetRecords(L"", L"", L"", L"", true, rows);
        return std::none_of(rows.begin(), rows.end(),
                            [&](const StatusSubTableRecord& row) { return row.m_id == stopped.m_id; });
    }, 10s)) << "the channel's row removed";
    // Another channel's stop waits for nothing of this one.
    CLogCapture log(1);
    StatusSubTableRecord otherChannel;
    otherChannel.m_url = elsewhere.m_url;
    EXPECT_TRUE(Subscriptions()->RemoveRecords(otherChannel));
    EXPECT_FALSE(log.Contains(L"still under way")) << Joined(log);
    // Has to be checked before the release, as the stop may be answered at any time after it. Up
    // to the join the checks are of the kind that carries on, because leaving with the thread
    // unjoined would end the whole program.
    EXPECT_FALSE(answered) << "answered while a post of the channel was under way";
    subscriber.Release();
    stop.join();
    // No post begins for it from now on.
    EXPECT_FALSE(StoppedSubscriptions::BeginPost(stopped.m_id));
    // The signal is sent from the old copy of the row. The count stays at one, so the stop holds
    // for signals queued after it as well.
    dispatcher.SendStatusSignal(&stopped);
    dispatcher.Shutdown();
    EXPECT_EQ(subscriber.Requests().size(), 1u);
}
