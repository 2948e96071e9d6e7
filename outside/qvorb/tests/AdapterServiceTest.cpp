// The hosted adapter service stand-in against the job-server double: what
// it forwards, how it relays events and what it does without a job server.

#include "ConfigStore.h"
#include "EventText.h"
#include "LogCapture.h"
#include "QvAdapter.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Collects the lines of the events it receives.
class CLineSubscriber : public POA_QvORB::Subscriber
{
public:
    // Called on an ORB thread while the test thread waits, hence the lock around m_lines.
    void receiveSubscription(const CORBA::Any& event, CORBA::ULong) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(EventLine(event));
        m_changed.notify_all();
    }

    // Returns a copy of the lines once count have arrived or limit has run out, so the caller has
    // to check the size itself. A limit of 0 ms reads the present state without waiting.
    std::vector<std::string> WaitFor(size_t count, std::chrono::milliseconds limit = 60000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_lines.size() >= count; });
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The POA takes its own reference in activate_object, so _remove_ref gives up the creator's and
// leaves the POA as owner. A test that uses the servant pointer later must call _add_ref before
// this. Requests are dispatched only once the POA manager is active. The caller owns the returned
// reference.
template <typename Servant>
CORBA::Object_ptr Activate(Servant* servant)
{
    PortableServer::POA_var poa = servant->_default_POA();
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
    return poa->id_to_reference(id);
}

// A new adapter service serving the job server bound under jobServerName.
QvORB::Adapter_ptr NewAdapterService(const char* jobServerName)
{
    // Stored before the service is created, so the name is in place whenever the service reads it.
    // Widening char by char is enough for the ASCII names used here.
    ConfigStore::SetStringAttribute("Corba/JobServerName", std::wstring(jobServerName, jobServerName + strlen(jobServerName)));
    CORBA::Object_var object = Activate(new Qv::Adapter());
    return QvORB::Adapter::_narrow(object);
}

// An adapter service subscribed to itself that counts what reaches
// handleSubscription, and may stop its events.
class CCountingAdapter : public Qv::Adapter
{
public:
    // Events end while this class is still whole: by the time the base destructor runs, m_handled
    // and the override are gone.
    ~CCountingAdapter() override { StopEvents(); }
    using Qv::Adapter::StopEvents;

    void handleSubscription(const CORBA::Any&, unsigned int) override { ++m_handled; }
    size_t Handled() const { return m_handled; }

private:
    // Atomic because the delivering thread raises it while the test thread reads it.
    std::atomic<size_t> m_handled{0};
};

// True once the service handled count events, within 5 s.
bool WaitUntilHandled(const CCountingAdapter& service, size_t count)
{
    // Polls, as the counter has nothing to wait on. The comparison after the loop also counts an
    // event that came during the last sleep.
    for (int i = 0; i < 500 && service.Handled() < count; ++i)
        std::this_thread::sleep_for(10ms);
    return service.Handled() >= count;
}

// The configuration is opened once for the suite, the control is fetched anew for each test. A
// failed assertion in SetUp keeps the test body from running.
class AdapterServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(TEST_WORK_DIR);
        ASSERT_TRUE(TestJobServer::OpenConfiguration(TEST_WORK_DIR));
    }
    static void TearDownTestSuite() { ConfigStore::UnInitialize(); }

    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
    }

    QvJobServerDouble::Control_var control;
};
} // namespace

TEST_F(AdapterServiceTest, WithoutAJobServerInitialisationEndsAndOperationsRaiseServiceException)
{
    QvORB::Adapter_var adapter = NewAdapterService("NoSuchJobServer");
    adapter->initialize();
    // Started after initialize, so only the wait is timed. Without a job server it must end within
    // 2 s and still return true; IsConnected is what tells the two outcomes apart.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(adapter->waitForInitialize(-1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_FALSE(adapter->IsConnected());
    QvORB::ModuleBase::StringPairSequence properties;
    QvORB::Adapter::InkCounts counts{};
    EXPECT_THROW(adapter->Import(properties, counts), QvORB::Adapter::ServiceException);
    QvORB::Adapter::MarloDevice_var device;
    EXPECT_THROW(adapter->GetDeviceCapability(device.out()), QvORB::Adapter::ServiceException);
    EXPECT_TRUE(adapter->ping());
}

TEST_F(AdapterServiceTest, JobServerExceptionsReachTheCallerAsTheyAre)
{
    QvORB::Adapter_var adapter = NewAdapterService("QvJobServer");
    adapter->initialize();
    ASSERT_TRUE(adapter->waitForInitialize(-1));
    EXPECT_TRUE(adapter->IsConnected());
    // Scripts a failure for one call: the first DeleteMedia must throw with the reason unaltered,
    // the second, with the same argument, must return 1.
    control->failNext("DeleteMedia");
    try
    {
        adapter->DeleteMedia(3);
        FAIL() << "no exception";
    }
    catch (const QvORB::Adapter::ServiceException& error)
    {
        EXPECT_STREQ(error.reason.in(), "scripted failure of DeleteMedia");
    }
    EXPECT_EQ(adapter->DeleteMedia(3), 1) << "the next call is answered again";
}

TEST_F(AdapterServiceTest, EventsAreRelayedInOrderByMaskAndAFailingSubscriberIsDropped)
{
    QvORB::Adapter_var adapter = NewAdapterService("QvJobServer");
    adapter->initialize();
    ASSERT_TRUE(adapter->waitForInitialize(-1));

    auto* tickets = new CLineSubscriber;
    // Activate gives up the creator's reference. This one keeps tickets valid for WaitFor until
    // the _remove_ref at the end.
    tickets->_add_ref();
    CORBA::Object_var ticketsObject = Activate(tickets);
    QvORB::Subscriber_var ticketsReference = QvORB::Subscriber::_narrow(ticketsObject);
    adapter->subscribe(ticketsReference, QvORB::AdapterEvents::EVENT_TICKET_STATE_CHANGED, 0, "tickets");
    // No server is expected on port 1, so calls through this reference fail.
    const std::string location = "corbaloc::127.0.0.1:1/Gone";
    CORBA::ORB_var orb = TestJobServer::Orb();
    CORBA::Object_var gone = orb->string_to_object(location.c_str());
    // Makes the typed reference without asking the object for its type. A checked _narrow may have
    // to contact the object, which would fail here before the subscription is made.
    QvORB::Subscriber_var goneReference = QvORB::Subscriber::_unchecked_narrow(gone);
    adapter->subscribe(goneReference, 0x7F, 0, "gone");

    CLogCapture log(0);
    // Each round emits a ticket event and a DataChanged event. The mask of "tickets" has only the
    // ticket bit, so three of the six events arrive. The states 3, 4, 0 are in no sorted order, so
    // the comparison shows the order of emission.
    for (const char* status : {"status=3", "status=4", "status=0"})
    {
        CORBA::Any event;
        CORBA::ULong type = 0;
        std::string error;
        ASSERT_TRUE(BuildEvent("TicketStateChanged", {status, "jobId=2"}, event, type, error));
        control->emit(event, type);
        ASSERT_TRUE(BuildEvent("DataChanged", {"id=2"}, event, type, error));
        control->emit(event, type);
    }
    const std::vector<std::string> expected = {"TicketStateChanged status=3 ticketId=0 jobId=2",
                                               "TicketStateChanged status=4 ticketId=0 jobId=2",
                                               "TicketStateChanged status=0 ticketId=0 jobId=2"};
    EXPECT_EQ(tickets->WaitFor(3), expected);
    // Leaves time for the remaining events to be relayed: had "gone" been kept after its first
    // failure, a later event could have logged a second drop.
    std::this_thread::sleep_for(100ms);
    size_t dropped = 0;
    for (const auto& line : log.Messages())
        dropped += line.find(L"subscriber \"gone\" dropped") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(dropped, 1u);
    tickets->_remove_ref();
}

TEST_F(AdapterServiceTest, OnceItsEventsAreStoppedNoSubscriberAndNoHandlerIsCalledAgain)
{
    ConfigStore::SetStringAttribute("Corba/JobServerName", L"QvJobServer");
    auto* service = new CCountingAdapter;
    // Keeps service valid for StopEvents and Handled after Activate has given up the creator's
    // reference.
    service->_add_ref();
    CORBA::Object_var object = Activate(service);
    QvORB::Adapter_var adapter = QvORB::Adapter::_narrow(object);
    adapter->initialize();
    ASSERT_TRUE(adapter->waitForInitialize(-1));
    adapter->subscribe(adapter.in(), 0x0FFFFFFF, 0, "itself");
    auto* lines = new CLineSubscriber;
    CORBA::Object_var linesObject = Activate(lines);
    adapter->subscribe(QvORB::Subscriber::_narrow(linesObject), 0x0FFFFFFF, 0, "lines");
    // The job server's own subscriber, beside the service.
    auto* probe = new CLineSubscriber;
    probe->_add_ref();
    CORBA::Object_var probeObject = Activate(probe);
    CORBA::Object_var jobServerObject = TestJobServer::Resolve("QvJobServer");
    QvORB::Adapter_var jobServer = QvORB::Adapter::_narrow(jobServerObject);
    // The probe hears the job server directly. Its second line proves that id=2 was published, so
    // silence among the service's subscribers is not just a missing event.
    jobServer->subscribe(QvORB::Subscriber::_narrow(probeObject), 0x0FFFFFFF, 0, "probe");

    // A failed assertion returns from the lambda only, not from the test; the waits after each
    // emit then notice the missing event.
    auto emit = [this](const char* id) {
        CORBA::Any event;
        CORBA::ULong type = 0;
        std::string error;
        ASSERT_TRUE(BuildEvent("DataChanged", {id}, event, type, error));
        control->emit(event, type);
    };
    emit("id=1");
    // Both paths must have delivered the first event before the stop, or unchanged counts
    // afterwards would prove nothing.
    ASSERT_EQ(lines->WaitFor(1).size(), 1u);
    ASSERT_TRUE(WaitUntilHandled(*service, 1));

    service->StopEvents();
    emit("id=2");
    ASSERT_EQ(probe->WaitFor(2).size(), 2u) << "the job server published the later event";
    EXPECT_EQ(service->Handled(), 1u);
    // Reads without waiting: the probe already has its second event, and this subscriber must
    // still have one.
    EXPECT_EQ(lines->WaitFor(2, 0ms).size(), 1u);
    jobServer->unsubscribe(QvORB::Subscriber::_narrow(probeObject));
    probe->_remove_ref();
    service->_remove_ref();
}
