// The adapter reference against the adapter service hosted in this
// process and the job-server double behind it.

#include "CorbaManager.h"
#include "EventText.h"
#include "LinkTestEnvironment.h"
#include "LogCapture.h"
#include "QvAdapter.h"
#include "QvCorbaServer.h"
#include "QvWare.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Registration and getInstance must use the same name, or the manager finds no adapter.
const char* const SERVICE = "QvAdapterLinkTest";

// The hosted adapter service with a handleSubscription that records.
class CRecordingAdapter : public Qv::Adapter
{
public:
    // Runs on a thread other than the test's, so the lists are touched only under m_mutex. Line
    // and thread id are added under one lock, which keeps both lists the same length and in the
    // same order.
    void handleSubscription(const CORBA::Any& event, unsigned int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(EventLine(event));
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }

    // Returns a copy of what has arrived once count lines are there or the limit has passed. A
    // timeout is not reported separately: the caller sees it as a list that is too short. With a
    // limit of 0ms it is a plain snapshot.
    std::vector<std::string> WaitFor(size_t count, std::chrono::milliseconds limit = 60000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before waiting, so events that arrived before this call count
        // too and no notification can be missed.
        m_changed.wait_for(lock, limit, [&] { return m_lines.size() >= count; });
        return m_lines;
    }

    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

    // The servant is shared by the whole suite, so lines of an earlier test would otherwise count
    // towards the next WaitFor.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_threads.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::thread::id> m_threads;
};

// The first word names the event and the rest are "field=value" texts, as in
// {"ImportStateChanged", "stage=12", "jobId=1"}. The list must not be empty, because words[0] is
// read unconditionally.
void Emit(QvJobServerDouble::Control_ptr control, const std::vector<std::string>& words)
{
    CORBA::Any event;
    CORBA::ULong type = 0;
    std::string error;
    // A fatal assertion in a helper leaves only the helper: nothing is emitted, the test is marked
    // as failed and its body goes on.
    ASSERT_TRUE(BuildEvent(words[0], std::vector<std::string>(words.begin() + 1, words.end()), event, type, error))
        << error;
    control->emit(event, type);
}

// Counts lines that contain the text, not matches, so a line holding it twice adds one.
size_t Occurrences(const CLogCapture& log, const std::wstring& text)
{
    size_t count = 0;
    for (const auto& line : log.Messages())
        count += line.find(text) != std::wstring::npos ? 1 : 0;
    return count;
}

// The adapter service is registered once for the suite, while the job-server double is reset
// before each test and the manager is deleted after it. Each test thus starts with no manager, and
// its first getInstance does the lookup anew.
class CorbaManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_servant = Qv::CorbaServer<CRecordingAdapter>(SERVICE, "NameService", QV_WARE_DEFAULT_CONTEXT)
                        .registerServer();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // s_servant and control without checking them.
        ASSERT_NE(s_servant, nullptr);
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        s_servant->Clear();
    }

    void TearDown() override { CCorbaManager::deleteInstance(); }

    static CRecordingAdapter* s_servant;
    QvJobServerDouble::Control_var control;
};

CRecordingAdapter* CorbaManagerTest::s_servant = nullptr;
} // namespace

// Sends eight events through the double and compares what the hosted service recorded, which
// covers loss, order, repetition and the delivering thread.
TEST_F(CorbaManagerTest, EveryEmittedEventReachesTheHostedServiceOnceInOrderOnAnotherThread)
{
    std::shared_ptr<CCorbaManager> manager = CCorbaManager::getInstance(SERVICE);
    QvORB::Adapter_var adapter = manager->getQvAdapter();
    ASSERT_FALSE(CORBA::is_nil(adapter));
    QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
    // Checked before anything is emitted: with no subscriber the wait below would run to its full
    // limit, and with two each event could come twice.
    ASSERT_EQ(subscribers->length(), 1u) << "the hosted service subscribed to the job server once";

    const std::vector<std::vector<std::string>> events = {
        {"RTLImport", "fileName=a.rtl"},           {"ImportStateChanged", "stage=12", "jobId=1"},
        {"PrinterStateChanged", "state=1"},        {"TicketStateChanged", "status=3", "jobId=1"},
        {"PrintingJobPercentageChanged", "jobId=1", "totalPercentComplete=45"},
        {"PrintingImageComplete", "jobId=1"},      {"DataChanged", "id=1", "category=3"},
        {"TicketStateChanged", "status=0", "jobId=1"}};
    std::vector<std::string> expected;
    for (const auto& words : events)
    {
        Emit(control, words);
        CORBA::Any event;
        CORBA::ULong type = 0;
        std::string error;
        // Builds the same event again to get its expected text through the same EventLine as the
        // recorder. The comparison therefore tests the delivery and not the formatting.
        BuildEvent(words[0], std::vector<std::string>(words.begin() + 1, words.end()), event, type, error);
        expected.push_back(EventLine(event));
    }

    EXPECT_EQ(s_servant->WaitFor(expected.size()), expected);
    // WaitFor returns as soon as eight lines are there, so a repeated event might still be on its
    // way. The pause gives it time, and the snapshot that follows would then hold nine.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s_servant->WaitFor(expected.size() + 1, 0ms).size(), expected.size()) << "an event came twice";
    for (const auto& thread : s_servant->Threads())
        EXPECT_NE(thread, std::this_thread::get_id());
}

// Calls go from the manager's reference through the hosted adapter to the double. The return
// values check the way back, and the double's records check what arrived.
TEST_F(CorbaManagerTest, OperationsOnTheManagersReferenceReachTheJobServer)
{
    QvORB::Adapter_var adapter = CCorbaManager::getInstance(SERVICE)->getQvAdapter();
    ASSERT_FALSE(CORBA::is_nil(adapter));

    QvORB::ModuleBase::StringPairSequence properties;
    properties.length(1);
    properties[0].name = "JobName";
    properties[0].value = "poster.rtl";
    QvORB::Adapter::InkCounts counts{};
    counts.thirdDropSize[11] = 7;
    EXPECT_EQ(adapter->Import(properties, counts), 1);
    EXPECT_EQ(adapter->StagingBegun("poster.rtl", 2, "Production"), 1);
    QvORB::PrintCap::MediaData media{};
    media.name = "Vinyl";
    media.comment = "Auto Imported";
    media.integrationId = "M1";
    EXPECT_EQ(adapter->AddNewMedia(media), 1);
    // AddNewMedia answered 1, and that id is what the update and the delete refer to.
    media.mediaId = 1;
    EXPECT_EQ(adapter->UpdateMedia(media), 0);
    EXPECT_EQ(adapter->DeleteMedia(1), 0);
    QvORB::Adapter::MarloDevice_var device;
    EXPECT_EQ(adapter->GetDeviceCapability(device.out()), 0);
    EXPECT_GT(device->featurePool.length(), 0u);
    // Only the next Import fails. It must surface as a ServiceException and leaves no record,
    // which is why a single import is expected below.
    control->failNext("Import");
    EXPECT_THROW(adapter->Import(properties, counts), QvORB::Adapter::ServiceException);

    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 1u);
    EXPECT_STREQ(imports[0].properties[0].value.in(), "poster.rtl");
    EXPECT_EQ(imports[0].counts.thirdDropSize[11], 7);
    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    // Imports have a list of their own, so this one begins with StagingBegun, its arguments joined
    // by bars.
    ASSERT_EQ(calls->length(), 2u);
    EXPECT_STREQ(calls[0].arguments.in(), "poster.rtl|2|Production");
    EXPECT_STREQ(calls[1].arguments.in(), "0|M1");
    QvJobServerDouble::MediaSequence_var table = control->media();
    EXPECT_EQ(table->length(), 0u) << "added, updated and deleted";
}

TEST_F(CorbaManagerTest, StoppedJobServerIsNotConnectedWithinTheCallTimeoutAndIsFoundAgainWhenRestarted)
{
    std::shared_ptr<CCorbaManager> manager = CCorbaManager::getInstance(SERVICE);
    EXPECT_TRUE(manager->getConnectionState());
    // The double still runs and answers here but reports itself as not connected, which is a
    // different path from the stopped process below.
    control->setConnected(false);
    EXPECT_FALSE(manager->getConnectionState());
    control->setConnected(true);

    ASSERT_TRUE(TestJobServer::StopDouble());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager->getConnectionState());
    // The allowed time is 3000 ms: 2000 ms for the call timeout and 1000 ms of slack for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms + 1000ms) << "bounded by Corba/CallTimeoutMs";
    QvORB::Adapter_var adapter = manager->getQvAdapter();
    QvORB::PrintCap::MediaData media{};
    media.name = "";
    media.comment = "";
    media.integrationId = "";
    // The adapter is hosted in this process and still answers while the job server is down, so the
    // caller gets its ServiceException and no CORBA system exception.
    EXPECT_THROW(adapter->AddNewMedia(media), QvORB::Adapter::ServiceException);

    ASSERT_TRUE(TestJobServer::StartDouble());
    EXPECT_TRUE(manager->getConnectionState()) << "the next check finds the restarted job server";
    // The reference taken in SetUp belongs to the double that was stopped, so a new one is needed
    // before emitting.
    control = TestJobServer::Control();
    Emit(control, {"TicketStateChanged", "status=3", "jobId=9"});
    // ticketId was not given to Emit and shows up as 0, since the line also prints fields that
    // were left unset.
    EXPECT_EQ(s_servant->WaitFor(1), std::vector<std::string>{"TicketStateChanged status=3 ticketId=0 jobId=9"})
        << "the restarted job server publishes to the hosted service";
}

TEST_F(CorbaManagerTest, OneManagerUntilDeletedAndEachManagerLooksUpAndSubscribesOnce)
{
    // The capture has to exist before the first getInstance, because the counted line is written
    // while the manager makes its reference.
    CLogCapture log;
    std::shared_ptr<CCorbaManager> first = CCorbaManager::getInstance(SERVICE);
    // The name matters only when a manager is created. While one exists, another name gets the
    // same manager and causes no second lookup.
    EXPECT_EQ(CCorbaManager::getInstance("QvAdapterOther"), first);
    EXPECT_EQ(Occurrences(log, L"Inside CCorbaManager::createQvAdapterReference()"), 1u);

    CCorbaManager::deleteInstance();
    std::shared_ptr<CCorbaManager> second = CCorbaManager::getInstance(SERVICE);
    EXPECT_EQ(Occurrences(log, L"Inside CCorbaManager::createQvAdapterReference()"), 2u);
    EXPECT_TRUE(second->getConnectionState());

    // Subscribed again, the service's own facet replaced its entry.
    Emit(control, {"DataChanged", "id=4"});
    ASSERT_EQ(s_servant->WaitFor(1).size(), 1u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s_servant->WaitFor(2, 0ms).size(), 1u) << "the event came twice";
}

// Three threads keep fetching and using the manager while this one deletes it ten times. Shared
// ownership has to keep a manager alive for those who still hold it.
TEST_F(CorbaManagerTest, AManagerInUseOnOtherThreadsStaysUsableWhileItIsDeleted)
{
    std::atomic<bool> stop{false};
    std::atomic<int> connected{0};
    std::vector<std::thread> users;
    for (int n = 0; n < 3; ++n)
        users.emplace_back([&] {
            while (!stop)
                connected += CCorbaManager::getInstance(SERVICE)->getConnectionState() ? 1 : 0;
        });
    for (int round = 0; round < 10; ++round)
    {
        std::shared_ptr<CCorbaManager> held = CCorbaManager::getInstance(SERVICE);
        CCorbaManager::deleteInstance();
        // The checks in this loop are EXPECT, not ASSERT: returning early would destroy threads
        // that are still joinable, which ends the process.
        EXPECT_TRUE(held->getConnectionState()) << "a manager still held was freed";
        // Since held keeps the old manager alive, its address cannot be reused, and comparing the
        // pointers reliably tells old from new. The new manager may already have been created by
        // one of the other threads.
        EXPECT_NE(CCorbaManager::getInstance(SERVICE), held);
    }
    stop = true;
    // The threads use stop and connected by reference, so they must have ended before these locals
    // go away.
    for (std::thread& user : users)
        user.join();
    EXPECT_GT(connected.load(), 0);
}

// A failed lookup does not escape from getInstance. The manager exists without a reference, the
// connection check answers false instead of calling through nil, and the reason is found only in
// the log.
TEST_F(CorbaManagerTest, AServiceNameNobodyRegisteredLeavesNoReference)
{
    CLogCapture log;
    std::shared_ptr<CCorbaManager> manager = CCorbaManager::getInstance("QvAdapterNotRegistered");
    QvORB::Adapter_var adapter = manager->getQvAdapter();
    EXPECT_TRUE(CORBA::is_nil(adapter));
    EXPECT_FALSE(manager->getConnectionState());
    EXPECT_TRUE(log.Contains(L"CCorbaManager::createQvAdapterReference : Exception caught : CorbaClient name "
                             L"resolution failed: service=\"QvAdapterNotRegistered\", context=\"QvWare\": "));
}
