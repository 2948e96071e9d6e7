// The job-server double as its users see it: through its adapter and
// control objects, with a subscriber of the test's own.

#include "DefaultDevice.h"
#include "EventText.h"
#include "Polling.h"
#include "ScenarioText.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace Events = QvORB::AdapterEvents;
using namespace std::chrono_literals;

namespace
{
// Seven low bits, one for each kind that OneOfEachKind builds, so a subscriber with this mask
// receives all of them.
const CORBA::ULong ALL_EVENTS = 0x7F;

// Records each event it receives; while closed, a delivery waits.
class CRecordingSubscriber : public POA_QvORB::Subscriber
{
public:
    // One delivery as the test compares it: the mask bit sent along, the event as a text line, and
    // the thread that ran the call.
    struct Received
    {
        CORBA::ULong type;
        std::string line;
        std::thread::id thread;
    };

    // Runs on a thread of the ORB. The wait gives up m_mutex while the subscriber is closed, so
    // SetOpen and WaitFor can still take it. Both lists grow under the same lock, so entry i of
    // m_received and entry i of m_events are the same delivery.
    void receiveSubscription(const CORBA::Any& event, CORBA::ULong type) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        m_received.push_back({type, EventLine(event), std::this_thread::get_id()});
        m_events.push_back(event);
        // Held deliveries and WaitFor callers share this condition variable, so all are woken;
        // waking one could pick a thread whose condition is still false.
        m_changed.notify_all();
    }

    void SetOpen(bool open)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }

    // What arrived once count events have, or when the wait ran out.
    std::vector<Received> WaitFor(size_t count, std::chrono::milliseconds limit = 60000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Running out of time is not reported, so callers check the size of the result. A limit of
        // 0ms makes this a snapshot of what has arrived so far.
        m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
        return m_received;
    }

    // Returns a copy, so the caller can read it while further deliveries append. It doesn't wait;
    // call WaitFor first when a certain number is needed.
    std::vector<CORBA::Any> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    // Guards m_open and both lists, which the ORB's threads and the test thread share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    std::vector<Received> m_received;
    std::vector<CORBA::Any> m_events;
};

// A subscriber activated in the test process's root POA for one test.
struct ActiveSubscriber
{
    ActiveSubscriber()
    {
        CORBA::ORB_var orb = TestJobServer::Orb();
        CORBA::Object_var poaObject = orb->resolve_initial_references("RootPOA");
        poa = PortableServer::POA::_narrow(poaObject);
        PortableServer::POAManager_var manager = poa->the_POAManager();
        // A POA manager starts out holding requests, so without this no delivery would reach the
        // servant. Activating it again for a later subscriber changes nothing.
        manager->activate();
        // The new servant starts with one reference, which belongs to this struct; activate_object
        // adds the POA's own.
        servant = new CRecordingSubscriber;
        id = poa->activate_object(servant);
        CORBA::Object_var object = poa->id_to_reference(id);
        reference = QvORB::Subscriber::_narrow(object);
    }
    // The order matters. Opening first lets a delivery that still waits in receiveSubscription
    // finish. Deactivating then stops new calls and makes the POA give up its reference, and
    // _remove_ref drops the one from construction, so the servant is deleted when the last user is
    // done with it.
    ~ActiveSubscriber()
    {
        servant->SetOpen(true);
        poa->deactivate_object(id);
        servant->_remove_ref();
    }

    PortableServer::POA_var poa;
    // A plain pointer, valid as long as this struct because the struct holds one of the servant's
    // references.
    CRecordingSubscriber* servant;
    PortableServer::ObjectId_var id;
    QvORB::Subscriber_var reference;
};

QvORB::PrintCap::MediaData Media(const char* name, double width)
{
    // Value-initialised, so mediaId stays 0 until a test sets it. The name doubles as
    // integrationId, which lets the media table test recognise a row by either.
    QvORB::PrintCap::MediaData media{};
    media.name = name;
    media.width = width;
    media.comment = "";
    media.integrationId = name;
    return media;
}

// One event of each of the seven kinds, in the order of their bits.
std::vector<std::pair<CORBA::Any, CORBA::ULong>> OneOfEachKind()
{
    // The first word of each row is the event's name, the rest its fields. Tests rely on the
    // positions: index 2, the printer state event, is emitted by itself in a later test, and the
    // mask test expects the ticket event before the data event.
    const std::vector<std::vector<std::string>> words = {
        {"RTLImport", "fileName=a.rtl", "path=/jobs", "transactionId=1"},
        {"ImportStateChanged", "stage=12", "status=1", "jobId=2"},
        {"PrinterStateChanged", "state=3", "detail=Printing"},
        {"TicketStateChanged", "status=3", "ticketId=4", "jobId=4"},
        {"PrintingJobPercentageChanged", "jobId=5", "totalPercentComplete=45"},
        {"PrintingImageComplete", "jobId=6", "ink=C:1.5:ml"},
        {"DataChanged", "id=7", "category=3", "key=k", "value=v"}};
    std::vector<std::pair<CORBA::Any, CORBA::ULong>> events;
    for (const auto& kind : words)
    {
        CORBA::Any event;
        CORBA::ULong type = 0;
        std::string error;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and so can't be used in a function that returns one.
        EXPECT_TRUE(BuildEvent(kind[0], std::vector<std::string>(kind.begin() + 1, kind.end()), event, type, error))
            << error;
        events.emplace_back(event, type);
    }
    return events;
}

// Gives each test a freshly reset double, reached through two references: control scripts and
// inspects it, adapter makes the calls that a client would make.
class JobServerDoubleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        // A fatal failure here keeps the test body from running with nil references.
        ASSERT_FALSE(CORBA::is_nil(control)) << "the fixture's double is not bound";
        CORBA::Object_var object = TestJobServer::Resolve("QvJobServer");
        adapter = QvORB::Adapter::_narrow(object);
        ASSERT_FALSE(CORBA::is_nil(adapter));
    }

    // GoogleTest runs this even when SetUp failed fatally, hence the nil check. The reset also
    // lets go a call that a failed test left held, and keeps scripted answers out of the next
    // test.
    void TearDown() override
    {
        if (!CORBA::is_nil(control))
            control->reset();
    }

    QvJobServerDouble::Control_var control;
    QvORB::Adapter_var adapter;
};
} // namespace

TEST_F(JobServerDoubleTest, EmittedEventsReachEachSubscriberInOrderByMaskAfterTheEmitReturned)
{
    ActiveSubscriber all;
    ActiveSubscriber someKinds;
    adapter->subscribe(all.reference, ALL_EVENTS, 0, "all");
    adapter->subscribe(someKinds.reference, Events::EVENT_TICKET_STATE_CHANGED | Events::EVENT_DATA_CHANGED, 0,
                       "some");

    // While the first subscriber holds its delivery, every emit still
    // returns: the double publishes on a thread of its own.
    all.servant->SetOpen(false);
    // Kept for the comparison below: the subscriber must receive the same types and text in the
    // order of this list.
    const auto events = OneOfEachKind();
    for (const auto& [event, type] : events)
        control->emit(event, type);
    all.servant->SetOpen(true);

    const auto received = all.servant->WaitFor(7);
    ASSERT_EQ(received.size(), 7u);
    for (size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ(received[i].type, events[i].second);
        EXPECT_EQ(received[i].line, EventLine(events[i].first));
        // The servant lives in the test process, so a delivery on the test's own thread would mean
        // that it ran inside one of the test's calls.
        EXPECT_NE(received[i].thread, std::this_thread::get_id());
    }
    const auto selected = someKinds.servant->WaitFor(2);
    ASSERT_EQ(selected.size(), 2u);
    // rfind with position 0 matches at the start of the line alone, so this is a prefix check and
    // fields printed after these don't matter.
    EXPECT_EQ(selected[0].line.rfind("TicketStateChanged status=3 ticketId=4 jobId=4", 0), 0u) << selected[0].line;
    EXPECT_EQ(selected[1].line.rfind("DataChanged id=7", 0), 0u) << selected[1].line;
    // Both expected events are in, so waiting for a third would run to its limit. A short pause
    // gives an unwanted event time to arrive, and the 0ms wait then counts what is there.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(someKinds.servant->WaitFor(3, 0ms).size(), 2u);
}

TEST(JobServerDoubleEndedSubscriberTest, ASubscriberListeningWhereAnEndedProcessListenedReceivesEvents)
{
    // Two processes in turn, each with its ORB on the same one port, as a
    // test program run after another may get the port of the one before.
    const int port = TestJobServer::FreeLoopbackPort();
    const std::string names = "NameService=" + TestJobServer::NameServiceReference();
    const std::string endPoint = "giop:tcp:127.0.0.1:" + std::to_string(port);
    // The table points into names and endPoint, which therefore have to outlive the ORB_init calls
    // in the loop. The null pair ends it.
    const char* options[][2] = {{"InitRef", names.c_str()}, {"endPoint", endPoint.c_str()}, {nullptr, nullptr}};
    // omniORB keeps one ORB per process and ORB_init would hand back the existing one with its old
    // end point, so that one has to go before the loop can make its own.
    CORBA::ORB_var(TestJobServer::Orb())->destroy();
    CORBA::Any event;
    CORBA::ULong type = 0;
    std::string error;
    ASSERT_TRUE(BuildEvent("TicketStateChanged", {"status=3", "jobId=5"}, event, type, error)) << error;
    for (const char* process : {"the first process", "the process after it"})
    {
        SCOPED_TRACE(process);
        // ORB_init takes a non-const argv, so the program name needs a writable array and not a
        // string literal.
        static char name[] = "tests";
        char* argv[] = {name, nullptr};
        int argc = 1;
        CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
        {
            // The inner block ends the life of the references and of the subscriber's servant
            // before the ORB that they belong to is destroyed.
            QvJobServerDouble::Control_var control = TestJobServer::ResetControl();
            CORBA::Object_var object = TestJobServer::Resolve("QvJobServer");
            QvORB::Adapter_var adapter = QvORB::Adapter::_narrow(object);
            ActiveSubscriber subscriber;
            adapter->subscribe(subscriber.reference, ALL_EVENTS, 0, "Marlo-JDF");
            control->emit(event, type);
            EXPECT_EQ(subscriber.servant->WaitFor(1).size(), 1u);
            // Receiving the event isn't enough: the entry must also still be listed, as a delivery
            // that the double took for failed could have cost the subscriber its place.
            QvJobServerDouble::SubscriberSequence_var entries = control->subscribers();
            EXPECT_EQ(entries->length(), 1u) << "the double dropped the subscriber";
        }
        // Closes the end point, so the next pass can listen on the same port with a new ORB.
        orb->destroy();
    }
}

TEST_F(JobServerDoubleTest, SubscribingAgainReplacesTheEntryAndUnsubscribeRemovesIt)
{
    ActiveSubscriber subscriber;
    adapter->subscribe(subscriber.reference, 0x1, 0, "first");
    // The same reference with another mask and name: the double knows a subscriber by its
    // reference, so this changes the entry and doesn't add a second one.
    adapter->subscribe(subscriber.reference, 0x0FFFFFFF, 0, "Marlo-JDF");

    QvJobServerDouble::SubscriberSequence_var entries = control->subscribers();
    ASSERT_EQ(entries->length(), 1u);
    EXPECT_EQ(entries[0].mask, 0x0FFFFFFFu);
    EXPECT_EQ(entries[0].flags, 0);
    EXPECT_STREQ(entries[0].name.in(), "Marlo-JDF");
    // The listener came back through a remote call as a separate reference, so the two are
    // compared as CORBA objects and not as pointers.
    EXPECT_TRUE(entries[0].listener->_is_equivalent(subscriber.reference));

    adapter->unsubscribe(subscriber.reference);
    entries = control->subscribers();
    EXPECT_EQ(entries->length(), 0u);
}

TEST_F(JobServerDoubleTest, ImportRecordsOrderedPairsAndCountsAndAnswersScriptedIds)
{
    QvORB::Adapter::InkCounts counts{};
    // Each array gets a range of its own, 1 to 12, 100 to 111 and 1000 to 1011, so swapped arrays
    // or shifted indexes can't pass the comparison at the end.
    for (int i = 0; i < 12; ++i)
    {
        counts.firstDropSize[i] = i + 1;
        counts.secondDropSize[i] = 100 + i;
        counts.thirdDropSize[i] = 1000 + i;
    }
    const auto properties = StringPairs({{"Function", "1"}, {"WorkspaceID", "2"}, {"JobName", "ab12.rtl"}});

    EXPECT_EQ(adapter->Import(properties, counts), 1);
    EXPECT_EQ(adapter->Import(properties, counts), 2);
    QvJobServerDouble::ShortSequence ids;
    ids.length(3);
    ids[0] = 7;
    ids[1] = 0;
    ids[2] = -1;
    // The scripted ids are used up one per import, in order. Numbering starts at 1, so the answers
    // run 1, 2, then 7, 0, -1 from the script, and then 8, going on from the scripted 7.
    control->setImportIds(ids);
    EXPECT_EQ(adapter->Import(properties, counts), 7);
    EXPECT_EQ(adapter->Import(properties, counts), 0);
    EXPECT_EQ(adapter->Import(properties, counts), -1);
    EXPECT_EQ(adapter->Import(properties, counts), 8);
    // Applies to one call. The failing import takes no id, so the one after it gets 9, and it
    // leaves no record, so eight calls give seven records.
    control->failNext("Import");
    EXPECT_THROW(adapter->Import(properties, counts), QvORB::Adapter::ServiceException);
    EXPECT_EQ(adapter->Import(properties, counts), 9);

    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    const CORBA::Short expectedIds[] = {1, 2, 7, 0, -1, 8, 9};
    ASSERT_EQ(imports->length(), 7u);
    for (CORBA::ULong i = 0; i < imports->length(); ++i)
        EXPECT_EQ(imports[i].assignedId, expectedIds[i]);
    const auto& first = imports[0];
    ASSERT_EQ(first.properties.length(), 3u);
    EXPECT_STREQ(first.properties[0].name.in(), "Function");
    EXPECT_STREQ(first.properties[1].value.in(), "2");
    EXPECT_STREQ(first.properties[2].value.in(), "ab12.rtl");
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(first.counts.firstDropSize[i], i + 1);
        EXPECT_EQ(first.counts.secondDropSize[i], 100 + i);
        EXPECT_EQ(first.counts.thirdDropSize[i], 1000 + i);
    }
}

TEST_F(JobServerDoubleTest, StagingAndDownloadCallsAreRecordedInCallOrder)
{
    EXPECT_EQ(adapter->StagingBegun("job.rtl", 3, "Default"), 1);
    // Stands for later calls, while the call before it got the default answer 1. The record holds
    // the arguments and not the answer.
    control->setStagingAnswer(0);
    EXPECT_EQ(adapter->StagingBegun("/previews/p.tif", 12, "DEFAULT"), 0);
    adapter->MoveRTLInPlace(12, "/cache/p.rtl");
    adapter->UpdatePercentageRTLDownloaded(12, 100.0, true);
    // The failing call isn't recorded, so five calls leave four records.
    control->failNext("MoveRTLInPlace");
    EXPECT_THROW(adapter->MoveRTLInPlace(13, "/cache/q.rtl"), QvORB::Adapter::ServiceException);

    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    // Arguments are recorded as text joined with "|", in the order of the parameters; 100.0
    // appears as "100" and the flag as "true".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"StagingBegun", "job.rtl|3|Default"},
        {"StagingBegun", "/previews/p.tif|12|DEFAULT"},
        {"MoveRTLInPlace", "12|/cache/p.rtl"},
        {"UpdatePercentageRTLDownloaded", "12|100|true"}};
    ASSERT_EQ(calls->length(), expected.size());
    for (CORBA::ULong i = 0; i < calls->length(); ++i)
    {
        EXPECT_EQ(calls[i].operation.in(), expected[i].first);
        EXPECT_EQ(calls[i].arguments.in(), expected[i].second);
    }
}

TEST_F(JobServerDoubleTest, MediaTableFollowsAddUpdateAndDelete)
{
    EXPECT_EQ(adapter->AddNewMedia(Media("Vinyl", 54.0)), 1);
    EXPECT_EQ(adapter->AddNewMedia(Media("Paper", 36.0)), 2);
    auto changed = Media("Vinyl matte", 60.0);
    // The first AddNewMedia answered 1, so this names the Vinyl row. UpdateMedia and DeleteMedia
    // answer 0 when the id is in the table and 1 when it isn't, as for 5 here and for the second
    // delete of 2.
    changed.mediaId = 1;
    EXPECT_EQ(adapter->UpdateMedia(changed), 0);
    changed.mediaId = 5;
    EXPECT_EQ(adapter->UpdateMedia(changed), 1);
    EXPECT_EQ(adapter->DeleteMedia(2), 0);
    EXPECT_EQ(adapter->DeleteMedia(2), 1);
    QvJobServerDouble::ShortSequence answers;
    answers.length(2);
    answers[0] = 0;
    answers[1] = 9;
    // Scripted answers serve the next adds in order. The 0 refuses "Refused", which leaves no row;
    // the 9 becomes the id of "Banner", and numbering goes on from there, so "Canvas" gets 10.
    // With 2 deleted and "Failing" never added, rows 1, 9 and 10 remain.
    control->setMediaAnswers(answers);
    EXPECT_EQ(adapter->AddNewMedia(Media("Refused", 10.0)), 0);
    EXPECT_EQ(adapter->AddNewMedia(Media("Banner", 126.0)), 9);
    EXPECT_EQ(adapter->AddNewMedia(Media("Canvas", 40.0)), 10);
    control->failNext("AddNewMedia");
    EXPECT_THROW(adapter->AddNewMedia(Media("Failing", 1.0)), QvORB::Adapter::ServiceException);

    QvJobServerDouble::MediaSequence_var media = control->media();
    ASSERT_EQ(media->length(), 3u);
    EXPECT_EQ(media[0].mediaId, 1);
    EXPECT_STREQ(media[0].name.in(), "Vinyl matte");
    EXPECT_DOUBLE_EQ(media[0].width, 60.0);
    EXPECT_EQ(media[1].mediaId, 9);
    EXPECT_STREQ(media[1].integrationId.in(), "Banner");
    EXPECT_EQ(media[2].mediaId, 10);
}

TEST_F(JobServerDoubleTest, DeviceCapabilityAnswersTheDefaultDeviceAndAScriptedOne)
{
    QvORB::Adapter::MarloDevice_var device;
    EXPECT_EQ(adapter->GetDeviceCapability(device.out()), 0);
    EXPECT_EQ(device->currentState.state, QvORB::Adapter::STATE_READY);
    ASSERT_EQ(device->currentState.statusDetails.length(), 1u);
    EXPECT_STREQ(device->currentState.statusDetails[0].in(), "Ready");
    EXPECT_GT(device->workspaces.length(), 0u);
    EXPECT_GT(device->settings.length(), 0u);
    std::vector<std::string> features;
    for (CORBA::ULong i = 0; i < device->featurePool.length(); ++i)
    {
        // A feature may have several entries in a row, and such a run is collapsed to one name.
        // The count of 1 below therefore proves two things: the feature is there, and its entries
        // stand together. Speed, Speed, Header gives Speed once, but Speed, Header, Speed gives it
        // twice and fails.
        const std::string name = device->featurePool[i].name.in();
        if (features.empty() || features.back() != name)
            features.push_back(name);
    }
    for (const char* expected : {"ShutterMode", "Smoothing", "CureIntensity", "Speed", "Unidirectional",
                                 "InterlaceMode", "GlossMode", "FullBleed", "Header", "Footer", "Center", "Mirror",
                                 "VariableDropSupported", "LoaderUsing", "TransitionUsing", "PrinterType",
                                 "MaxMediaWidth", "MinMediaWidth", "DeviceType", "ModelName", "ModelNumber",
                                 "Manufacturer", "DeviceSerialNumber", "RunModeContinuous"})
        EXPECT_EQ(std::count(features.begin(), features.end(), expected), 1) << expected;

    QvORB::Adapter::MarloDevice scripted{};
    scripted.currentState.state = QvORB::Adapter::STATE_RESERVED_20;
    scripted.settings.length(1);
    scripted.settings[0].name = "Workspace";
    scripted.settings[0].value = "2";
    // Replaces the whole answer, both the device and the return value 3. Nothing is merged with
    // the default device, so the feature pool that was left unset comes back empty.
    control->setDeviceCapability(scripted, 3);
    EXPECT_EQ(adapter->GetDeviceCapability(device.out()), 3);
    EXPECT_EQ(device->currentState.state, QvORB::Adapter::STATE_RESERVED_20);
    EXPECT_EQ(device->featurePool.length(), 0u);
    ASSERT_EQ(device->settings.length(), 1u);
    EXPECT_STREQ(device->settings[0].value.in(), "2");
}

TEST_F(JobServerDoubleTest, ConnectionSwitchIsSeenByIsConnectedAndUnknownFailuresAreRefused)
{
    EXPECT_TRUE(adapter->IsConnected());
    control->setConnected(false);
    EXPECT_FALSE(adapter->IsConnected());
    // Resetting also turns the connection back on, which the next check shows without a call to
    // setConnected.
    control->reset();
    EXPECT_TRUE(adapter->IsConnected());
    // IsConnected is a real operation of the adapter, but not one that can be scripted to fail, so
    // it is refused just like a name that doesn't exist.
    EXPECT_THROW(control->failNext("IsConnected"), CORBA::BAD_PARAM);
    EXPECT_THROW(control->failNext("NoSuchOperation"), CORBA::BAD_PARAM);
    EXPECT_TRUE(adapter->ping());
    EXPECT_TRUE(adapter->waitForInitialize(-1));
}

namespace
{
// The double's adapter through a reference of its own whose calls wait as
// long as the tests' bounds, longer than the process ORB's call timeout.
QvORB::Adapter_ptr PatientAdapter()
{
    CORBA::Object_var object = TestJobServer::Resolve("QvJobServer");
    QvORB::Adapter_var adapter = QvORB::Adapter::_narrow(object);
    // In milliseconds, so two minutes, twice the default limit of WaitFor. Set on this reference,
    // so a held call can outlast the test's own waiting without a timeout ending it first.
    omniORB::setClientCallTimeout(adapter, 120000);
    // Hands the reference to the caller, who must release it; otherwise the _var would release it
    // on return.
    return adapter._retn();
}

// Borrows the reference and asks the double anew each time, so it can serve as a polling
// condition. A call is recorded before it is held, which is how a test learns that a held call has
// arrived.
size_t RecordedCalls(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    return calls->length();
}

size_t RecordedImports(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    return imports->length();
}
} // namespace

TEST_F(JobServerDoubleTest, AHeldCallAnswersOnlyOnceReleasedWhileTheDoubleAnswersEverythingElse)
{
    QvORB::Adapter_var patient = PatientAdapter();
    // The second argument is the number of calls to let through first. With 1, "passing.rtl" is
    // answered at once and "held.rtl" is held.
    control->holdNext("StagingBegun", 1);
    EXPECT_EQ(adapter->StagingBegun("passing.rtl", 1, "Default"), 1);
    // Needs a thread of its own because the call blocks until the release. The async policy
    // matters too: a deferred future would never report a timeout below.
    auto held = std::async(std::launch::async, [&] { return patient->StagingBegun("held.rtl", 2, "Default"); });
    ASSERT_TRUE(WaitUntil([&] { return RecordedCalls(control) == 2; })) << "the held call never arrived";

    // Control and adapter calls go on; the hold was taken by the held call.
    control->setStagingAnswer(7);
    // Answers 7 at once, which shows that the new staging answer is in force and that the hold
    // covered a single call.
    EXPECT_EQ(adapter->StagingBegun("after.rtl", 3, "Default"), 7);
    EXPECT_TRUE(adapter->IsConnected());
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "answered before its release";

    control->releaseHeld();
    // The held call had its answer fixed at 1 before setStagingAnswer(7) ran, so the later change
    // doesn't reach it.
    EXPECT_EQ(held.get(), 1) << "the answer it had when it was called";
    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    ASSERT_EQ(calls->length(), 3u);
    EXPECT_STREQ(calls[1].arguments.in(), "held.rtl|2|Default");
}

TEST_F(JobServerDoubleTest, ResetReleasesAHeldImportAfterItsIdWasTaken)
{
    QvORB::Adapter_var patient = PatientAdapter();
    // With 0 no call passes first, so the very next import is held.
    control->holdNext("Import", 0);
    QvORB::Adapter::InkCounts counts{};
    auto held = std::async(std::launch::async,
                           [&] { return patient->Import(StringPairs({{"JobName", "held.rtl"}}), counts); });
    ASSERT_TRUE(WaitUntil([&] { return RecordedImports(control) == 1; })) << "the held import never arrived";
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "answered before the reset";

    control->reset();
    // The held import had taken id 1 before it waited and still answers with it. The import after
    // it gets 1 as well, because the reset started the numbering again.
    EXPECT_EQ(held.get(), 1);
    EXPECT_EQ(adapter->Import(StringPairs({{"JobName", "after.rtl"}}), counts), 1) << "not reset";
}

TEST_F(JobServerDoubleTest, HoldsOfUnknownOperationsAreRefusedAndReplacedOrReleasedHoldsHoldNothing)
{
    for (const char* unknown : {"IsConnected", "ping", "initialize", "NoSuchOperation"})
        EXPECT_THROW(control->holdNext(unknown, 0), CORBA::BAD_PARAM) << unknown;

    control->holdNext("UpdateMedia", 0);
    // There is one hold at a time, so this replaces the one on UpdateMedia.
    control->holdNext("DeleteMedia", 0);
    // The answer 1 is the normal one for an id that isn't in the table, which is empty here. What
    // counts is that the call returns at all.
    EXPECT_EQ(adapter->UpdateMedia(Media("Vinyl", 54.0)), 1) << "held by the replaced hold";
    // No call has met the hold on DeleteMedia yet, so this drops the hold itself and the call
    // below goes straight through.
    control->releaseHeld();
    EXPECT_EQ(adapter->DeleteMedia(1), 1) << "held by the dropped hold";
}

TEST_F(JobServerDoubleTest, SimulatedPrinterPlaysAJobAfterAnAcceptedImport)
{
    ActiveSubscriber subscriber;
    adapter->subscribe(subscriber.reference, ALL_EVENTS, 0, "printer watcher");
    control->setAutoPrint(true);
    QvORB::Adapter::InkCounts counts{};
    QvJobServerDouble::ShortSequence refused;
    refused.length(1);
    refused[0] = 0;
    // The script covers one import: the first gets 0 and counts as refused, the second gets an id
    // from the normal numbering and is played.
    control->setImportIds(refused);
    EXPECT_EQ(adapter->Import(StringPairs({{"JobName", "refused.rtl"}}), counts), 0);
    const CORBA::Short id = adapter->Import(StringPairs({{"JobName", "poster.rtl"}}), counts);
    ASSERT_GT(id, 0);

    const auto received = subscriber.servant->WaitFor(6);
    ASSERT_EQ(received.size(), 6u);
    const std::string job = std::to_string(id);
    EXPECT_EQ(received[0].line, "ImportStateChanged stage=12 status=1 transactionId=" + job + " jobId=" + job);
    EXPECT_EQ(received[1].line, "TicketStateChanged status=3 ticketId=" + job + " jobId=" + job);
    EXPECT_EQ(received[2].line.rfind("PrintingJobPercentageChanged jobId=" + job + " jobName=poster.rtl "
                                     "percentComplete=50 totalPercentComplete=50",
                                     0),
              0u)
        << received[2].line;
    EXPECT_NE(received[3].line.find("totalPercentComplete=100"), std::string::npos);
    EXPECT_EQ(received[5].line, "TicketStateChanged status=0 ticketId=" + job + " jobId=" + job);

    // Extraction from an Any yields a pointer into the Any's own storage. It must not be freed,
    // and the events copy has to stay alive while image is used.
    const Events::PrintingImageComplete* image = nullptr;
    const auto events = subscriber.servant->Events();
    ASSERT_TRUE(events[4] >>= image);
    EXPECT_EQ(image->jobId, id);
    EXPECT_EQ(image->copiesPrinted, 1);
    EXPECT_TRUE(image->completed);
    EXPECT_TRUE(std::regex_match(image->timeStarted.in(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << image->timeStarted.in();
    EXPECT_GT(image->timeDuration, 0.0);
    EXPECT_GT(image->inkCount, 0);
    EXPECT_GT(image->mediaLength, 0.0);
    // The six events belong to the accepted job. The pause leaves time for events of the refused
    // import, and the 0ms wait then shows that none came.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(subscriber.servant->WaitFor(7, 0ms).size(), 6u) << "the refused import played too";
}

namespace
{
// Needs at least one word, because the failure message reads words[0]. Words that can't be read
// mark the test as failed but don't stop it.
QvJobServerDouble::Scenario Scenario(std::vector<std::string> words)
{
    QvJobServerDouble::Scenario scenario;
    EXPECT_TRUE(ReadScenario(words, scenario)) << words[0];
    return scenario;
}

// An event as a short word: "import 12/1", "ticket 3", "50 %", "image" (with
// " canceled" and the media type), "deleted"; the printer job id after "@".
std::string Summary(const CORBA::Any& event)
{
    // Extraction fails without an exception when the Any holds another type, so the kinds are
    // tried one after another. The pointers belong to the event and are valid as long as it is.
    const Events::ImportStateChanged* import = nullptr;
    const Events::TicketStateChanged* ticket = nullptr;
    const Events::PrintingJobPercentageChanged* percentage = nullptr;
    const Events::PrintingImageComplete* image = nullptr;
    const Events::DataChanged* data = nullptr;
    if (event >>= import)
        return "import " + std::to_string(import->stage) + "/" + std::to_string(import->status) + "@" +
               std::to_string(import->jobId);
    if (event >>= ticket)
        return "ticket " + std::to_string(ticket->status) + "@" + std::to_string(ticket->jobId);
    if (event >>= percentage)
        return std::to_string(percentage->totalPercentComplete) + " %@" + std::to_string(percentage->jobId);
    if (event >>= image)
        return std::string("image") + (image->canceled ? " canceled " : " ") + image->mediaType.in() + "@" +
               std::to_string(image->jobId);
    // A data event counts as a deletion when its category is 0 and its changeType is 2; other data
    // events read "data". The number after "@" is the event's own id field.
    if (event >>= data)
        return (data->category == 0 && data->changeType == 2 ? "deleted@" : "data@") + std::to_string(data->id);
    // Such as a printer state event. It carries no id, which makes it easy to tell from the events
    // of a job.
    return "other";
}

// The summaries of the first count events the subscriber received.
std::vector<std::string> Summaries(CRecordingSubscriber& subscriber, size_t count)
{
    subscriber.WaitFor(count);
    std::vector<std::string> summaries;
    // Takes all events received so far, which can be more than count, or fewer when the wait ran
    // out. Comparing the whole list therefore also catches a surplus event that has already
    // arrived.
    for (const CORBA::Any& event : subscriber.Events())
        summaries.push_back(Summary(event));
    return summaries;
}

// The words with "@id" after each.
std::vector<std::string> At(std::vector<std::string> words, CORBA::Short id)
{
    // With id 4, "ticket 3" becomes "ticket 3@4", the form that Summary gives a ticket event with
    // status 3 for job 4.
    for (std::string& word : words)
        word += "@" + std::to_string(id);
    return words;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Adds a subscriber and turns on the simulated printer. The subscriber is a member, so it is
// destroyed after TearDown has reset the double.
class SimulatedPrinterTest : public JobServerDoubleTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it sets adapter and control and resets the double, on which the
        // subscription and the auto print switch are then made.
        JobServerDoubleTest::SetUp();
        adapter->subscribe(subscriber.reference, ALL_EVENTS, 0, "printer watcher");
        control->setAutoPrint(true);
    }

    CORBA::Short Import(const char* jobName)
    {
        return adapter->Import(StringPairs({{"JobName", jobName}}), counts);
    }

    ActiveSubscriber subscriber;
    QvORB::Adapter::InkCounts counts{};
};
} // namespace

TEST_F(SimulatedPrinterTest, EachScenarioPlaysWhatAPrinterSendsForIt)
{
    const std::vector<std::string> started = {"import 12/1", "ticket 3"};
    struct SCase
    {
        std::vector<std::string> scenario;
        std::vector<std::string> events;
    };
    const SCase cases[] = {
        {{"printed", "media=Web"}, Joined({started, {"50 %", "100 %", "image Web", "ticket 0"}})},
        {{"import-failed"}, {"import 3/0", "import 7/1", "import 18/2"}},
        {{"print-error"}, Joined({started, {"50 %", "ticket 6"}})},
        {{"canceled", "media=Sheet"}, Joined({started, {"50 %", "image canceled Sheet", "ticket 0"}})},
        {{"paused"},
         Joined({started, {"25 %", "ticket 1", "ticket 2", "ticket 5", "ticket 7", "ticket 3", "75 %", "100 %",
                           "image Roll", "ticket 0"}})},
        {{"deleted"}, Joined({started, {"50 %", "deleted"}})},
    };
    // The one subscriber collects events across all cases, so this counts those of the cases
    // already checked. The first case has six events; the second, with three, waits for 6 + 3 = 9
    // and compares from index 6 on.
    size_t received = 0;
    for (const SCase& scenario : cases)
    {
        // Has to precede the import that it is meant for, since it sets the scenario for the next
        // one.
        control->playNext(Scenario(scenario.scenario));
        const CORBA::Short id = Import("scenario.rtl");
        const auto summaries = Summaries(*subscriber.servant, received + scenario.events.size());
        EXPECT_EQ(std::vector<std::string>(summaries.begin() + static_cast<long>(received), summaries.end()),
                  At(scenario.events, id))
            << scenario.scenario[0];
        received = summaries.size();
    }
}

TEST_F(SimulatedPrinterTest, AJobOfSeveralFilesPlaysOnceAllAreImportedInTheScenariosOrder)
{
    // The scenario is chosen by job name, and all three imports carry the same matching name. The
    // order names files 3 and 1; file 2, left out, prints after them.
    control->playFor("poster-*", Scenario({"printed", "files=3", "order=3,1"}));
    const CORBA::Short first = Import("poster-1.rtl");
    const CORBA::Short second = Import("poster-1.rtl");
    EXPECT_TRUE(subscriber.servant->WaitFor(1, 0ms).empty()) << "played before its last file";
    const CORBA::Short third = Import("poster-1.rtl");

    const std::vector<std::string> printing = {"ticket 3", "50 %", "100 %", "image Roll", "ticket 0"};
    // Three import events come first, one per file, then five printing events for each file: 3 + 3
    // * 5 = 18.
    EXPECT_EQ(Summaries(*subscriber.servant, 18),
              Joined({At({"import 12/1"}, first), At({"import 12/1"}, second), At({"import 12/1"}, third),
                      At(printing, third), At(printing, first), At(printing, second)}));
}

TEST_F(SimulatedPrinterTest, ARefusedFileEndsTheJobAndAWithdrawnPrinterJobSendsNothingMore)
{
    // The job wants three files but its second is refused with id 0, so no third is awaited and
    // the first would be printed alone, had it not been withdrawn below.
    control->playNext(Scenario({"printed", "files=3", "refuse=2"}));
    const CORBA::Short first = Import("refused-second.rtl");
    ASSERT_GT(first, 0);
    EXPECT_EQ(Import("refused-second.rtl"), 0);
    // The printer prints what it has; its failed download withdraws it.
    adapter->UpdatePercentageRTLDownloaded(static_cast<CORBA::UShort>(first), -1.0, false);
    // A marker event. As it is the first and sole one in the list, the withdrawn file had sent
    // nothing before it.
    control->emit(OneOfEachKind()[2].first, OneOfEachKind()[2].second);
    EXPECT_EQ(Summaries(*subscriber.servant, 1), std::vector<std::string>{"other"});

    // A refused import is still recorded, with the 0 that it answered.
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 2u);
    EXPECT_EQ(imports[1].assignedId, 0);

    control->playNext(Scenario({"printed", "files=2", "refuse=2"}));
    const CORBA::Short kept = Import("kept.rtl");
    EXPECT_EQ(Import("kept.rtl"), 0);
    // The marker from above comes first, then the six events of the kept file, which is printed
    // although the second file of its job was refused: 1 + 6 = 7.
    EXPECT_EQ(Summaries(*subscriber.servant, 7),
              Joined({{"other"}, At({"import 12/1", "ticket 3", "50 %", "100 %", "image Roll", "ticket 0"}, kept)}));
}

TEST_F(SimulatedPrinterTest, EarlyEventsLeaveBeforeImportReturns)
{
    control->playNext(Scenario({"printed", "early"}));
    const CORBA::Short id = Import("early.rtl");
    // Taken without waiting right after Import returned, so the import event and the first ticket
    // event must have been delivered during the call. The other four follow later.
    const auto before = subscriber.servant->WaitFor(2, 0ms);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(Summaries(*subscriber.servant, 6),
              At({"import 12/1", "ticket 3", "50 %", "100 %", "image Roll", "ticket 0"}, id));
}

TEST(ScenarioTextTest, WordsReadAsScenariosAndBadOnesAreRefused)
{
    QvJobServerDouble::Scenario scenario;
    ASSERT_TRUE(ReadScenario({"canceled", "early", "media=Web", "files=3", "order=3,1,2", "refuse=2"}, scenario));
    EXPECT_EQ(scenario.kind, QvJobServerDouble::SCENARIO_CANCELED);
    EXPECT_TRUE(scenario.early);
    EXPECT_STREQ(scenario.mediaType.in(), "Web");
    EXPECT_EQ(scenario.files, 3);
    ASSERT_EQ(scenario.order.length(), 3u);
    EXPECT_EQ((std::vector<int>{scenario.order[0], scenario.order[1], scenario.order[2]}), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(scenario.refusedFile, 2);

    // Reads into the same object on purpose: what the longer scenario set must give way to the
    // defaults, not early, "Roll", one file and none refused.
    ASSERT_TRUE(ReadScenario({"printed"}, scenario));
    EXPECT_FALSE(scenario.early);
    EXPECT_STREQ(scenario.mediaType.in(), "Roll");
    EXPECT_EQ(scenario.files, 1);
    EXPECT_EQ(scenario.refusedFile, 0);

    // In turn: no words at all, an unknown kind, a file count of zero, an order that isn't all
    // numbers, an empty media type, a negative file to refuse, and an unknown word.
    const std::vector<std::vector<std::string>> refused = {
        {}, {"burned"}, {"printed", "files=0"}, {"printed", "order=1,x"}, {"printed", "media="},
        {"printed", "refuse=-1"}, {"printed", "late"}};
    for (const auto& words : refused)
        EXPECT_FALSE(ReadScenario(words, scenario)) << (words.empty() ? "" : words.back());
}
