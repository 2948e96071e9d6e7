// The adapter manager's life cycle against the private naming service and
// the job-server double: the hosted service's name, login, one servant per
// process, a stop, a naming service that is away, and a name taken by
// another process or lost.

#include "ConfigStore.h"
#include "DoubleNaming.h"
#include "EventText.h"
#include "LinkTestEnvironment.h"
#include "LogCapture.h"
#include "QvAdapterManager.h"
#include "QvCorbaOrb.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// The tests count this trace to learn how many events reached the servant, so it has to match the
// logged text exactly.
const wchar_t* const SERVANT_TRACE = L"Inside QvAdapterCallback::handleSubscription()";
const char* const LOST_LINE = "Connection to KQM has been temporary lost\n";
const char* const ORB_THREAD = "QvAdapterORB";

// Counts messages, not occurrences: a message that holds the text twice adds one.
size_t Count(const CLogCapture& log, const std::wstring& text)
{
    size_t count = 0;
    for (const auto& line : log.Messages())
        count += line.find(text) != std::wstring::npos ? 1 : 0;
    return count;
}

// Counts occurrences that do not overlap, as the search resumes behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, since the search would then not move on.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Runs the command through the shell with its error output folded in, so a tool's complaint shows
// up in the text that a failed check prints. A line longer than the buffer arrives in pieces and
// is joined again. If the pipe cannot be opened, the result is empty.
std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// What nameclt lists in the context.
std::string ListContext()
{
    // The -ORBInitRef argument points the tool at the tests' private naming service instead of one
    // configured on the machine.
    return Output("nameclt -ORBInitRef NameService=" + TestJobServer::NameServiceReference() +
                  " list QvWare.my_context");
}

// The addresses an object's IOR names, as catior shows them.
std::set<std::string> IorAddresses(CORBA::Object_ptr object)
{
    CORBA::ORB_var orb = LinkTest::Orb();
    CORBA::String_var ior = orb->object_to_string(object);
    std::istringstream lines(Output(std::string("catior ") + ior.in()));
    std::set<std::string> addresses;
    for (std::string line; std::getline(lines, line);)
    {
        // Splits off up to four words; those a short line lacks stay empty and match neither form.
        // The address is the fourth word of an IIOP line but the second of an alternate-address
        // line. The set merges repeated addresses.
        std::istringstream words(line);
        std::string first, second, third, fourth;
        words >> first >> second >> third >> fourth;
        if (second == "IIOP")
            addresses.insert(fourth);
        else if (first == "TAG_ALTERNATE_IIOP_ADDRESS")
            addresses.insert(second);
    }
    return addresses;
}

// How many threads of this process carry name.
size_t ThreadsNamed(const std::string& name)
{
    size_t count = 0;
    // Linux keeps one directory per thread here, with the thread's name in comm. The kernel cuts
    // names to 15 characters, and ORB_THREAD, with 12, fits whole.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread may end between the listing and the read; getline() then fails and the thread
        // counts as 0.
        count += std::getline(comm, line) && line == name ? 1 : 0;
    }
    return count;
}

// Waits until the log holds count servant traces; answers how many it
// holds then.
size_t WaitForTraces(const CLogCapture& log, size_t count)
{
    // Gives up after 100 waits of 50 ms, about 5 seconds, and then returns the lower count. It
    // returns as soon as the count is reached, so a caller that wants to rule out surplus traces
    // must wait longer itself.
    for (int i = 0; i < 100 && Count(log, SERVANT_TRACE) < count; ++i)
        std::this_thread::sleep_for(50ms);
    return Count(log, SERVANT_TRACE);
}

class QvAdapterManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
    }

    // Drops the shared instance, so the next test's GetInstance() builds a manager instead of
    // finding this one.
    void TearDown() override { CQvAdapterManager::DeleteInstance(); }

    // The first word names the event kind and the others are field=value pairs. BuildEvent() fills
    // in both the event and the type it is published with.
    void Emit(const std::vector<std::string>& words)
    {
        CORBA::Any event;
        CORBA::ULong type = 0;
        std::string error;
        ASSERT_TRUE(BuildEvent(words[0], std::vector<std::string>(words.begin() + 1, words.end()), event, type, error));
        control->emit(event, type);
    }

    QvJobServerDouble::Control_var control;
};
} // namespace

TEST_F(QvAdapterManagerTest, TheHostedServiceIsBoundAndLoginFollowsTheJobServer)
{
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    ASSERT_TRUE(manager->IsOrbRunning());
    const std::string name = manager->GetServiceName();
    // Accepts QvAdapter0 to QvAdapter99 without a leading zero, so QvAdapter07 does not match.
    EXPECT_TRUE(std::regex_match(name, std::regex("QvAdapter([0-9]|[1-9][0-9])"))) << name;
    EXPECT_NE(ListContext().find(name + ".Object"), std::string::npos) << ListContext();
    CORBA::Object_var own = TestJobServer::Resolve(name);
    // Compares the whole set, so one further address in the reference, such as that of a network
    // interface, fails the check.
    EXPECT_EQ(IorAddresses(own), std::set<std::string>{"127.0.0.1"}) << "the connector's own objects stay on loopback";

    EXPECT_TRUE(manager->Login());
    QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
    ASSERT_EQ(subscribers->length(), 1u);
    EXPECT_EQ(subscribers[0].mask, 0x0FFFFFFFu);
    EXPECT_EQ(subscribers[0].flags, 0);
    EXPECT_STREQ(subscribers[0].name.in(), "Marlo-JDF");

    // Said once per absence of the job server, not at every login.
    control->setConnected(false);
    CLogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager->Login());
    EXPECT_FALSE(manager->Login());
    // Ends the capture that the two failed logins ran under. gtest allows one stdout capture at a
    // time, so it has to end before the next one starts.
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(output, LOST_LINE), 1u) << output;
    EXPECT_EQ(Count(log, L"Login"), 0u) << "a job server that is not connected is no log line";

    control->setConnected(true);
    testing::internal::CaptureStdout();
    // This success arms the message again: of the two failed logins that follow, the first prints
    // it and the second is silent, which makes the count 1 once more.
    EXPECT_TRUE(manager->Login());
    control->setConnected(false);
    EXPECT_FALSE(manager->Login());
    EXPECT_FALSE(manager->Login());
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(output, LOST_LINE), 1u) << output;
    control->setConnected(true);
    EXPECT_TRUE(manager->Login());
}

TEST_F(QvAdapterManagerTest, ARebuiltManagerKeepsTheOneServantAndEachEventArrivesOnce)
{
    const std::shared_ptr<CQvAdapterManager> first = CQvAdapterManager::GetInstance();
    ASSERT_TRUE(first->Login());
    const std::string name = first->GetServiceName();
    // The variable first still shares the old manager, so the second one is built while the first
    // is alive.
    CQvAdapterManager::DeleteInstance();
    const std::shared_ptr<CQvAdapterManager> second = CQvAdapterManager::GetInstance();
    EXPECT_EQ(second->GetServiceName(), name) << "the later manager takes over the registered name";
    ASSERT_TRUE(second->Login());

    CLogCapture log;
    Emit({"TicketStateChanged", "status=3", "jobId=4"});
    Emit({"PrintingJobPercentageChanged", "jobId=4", "totalPercentComplete=50"});
    Emit({"TicketStateChanged", "status=0", "jobId=4"});
    EXPECT_EQ(WaitForTraces(log, 3), 3u);
    // WaitForTraces() returns at the third trace, and a doubled event would arrive slightly later.
    // The pause gives it time to appear before the count is taken again.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Count(log, SERVANT_TRACE), 3u) << "an event reached the servant twice";
    QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
    // Two managers have logged in, yet one subscription remains; a second one would deliver the
    // events twice.
    EXPECT_EQ(subscribers->length(), 1u);
}

// The machine object's end deletes the manager, on whatever thread drops
// its last share (the servant's, after an event), while another thread may
// be logging in through the manager it got.
TEST_F(QvAdapterManagerTest, AManagerInUseOutlivesItsDeletionAndTheNextOneIsNew)
{
    const std::shared_ptr<CQvAdapterManager> held = CQvAdapterManager::GetInstance();
    ASSERT_TRUE(held->Login());
    CQvAdapterManager::DeleteInstance();
    EXPECT_TRUE(held->Login()) << "the holder still logs in";
    EXPECT_FALSE(held->GetServiceName().empty());
    const std::shared_ptr<CQvAdapterManager> next = CQvAdapterManager::GetInstance();
    // The held share keeps the old manager's address in use, so unequal pointers do prove a new
    // object.
    EXPECT_NE(next, held);
    EXPECT_EQ(next->GetServiceName(), held->GetServiceName());
    EXPECT_TRUE(next->Login());
}

TEST_F(QvAdapterManagerTest, AStopReturnsOnceTheOrbThreadHasDestroyedTheOrbAndEndedAndTheNextLoginStartsAgain)
{
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    ASSERT_TRUE(manager->Login());
    ASSERT_EQ(ThreadsNamed(ORB_THREAD), 1u);
    // It comes from the ORB that goes.
    control = QvJobServerDouble::Control::_nil();

    testing::internal::CaptureStdout();
    manager->StopQvAdapterORBServer();
    const std::string output = testing::internal::GetCapturedStdout();
    // Checked without waiting, because the stop itself has to wait for the thread's end.
    EXPECT_EQ(ThreadsNamed(ORB_THREAD), 0u) << "the ORB thread outlived the stop";
    EXPECT_NE(output.find("QvAdapterManager::ORBThread exited...\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("ORBRunThread"), std::string::npos) << "run() ended with a failure: " << output;
    EXPECT_TRUE(CORBA::is_nil(Qv::CorbaOrb::getInstance()->getOrb())) << "the ORB was not destroyed";
    EXPECT_FALSE(manager->IsOrbRunning());

    EXPECT_TRUE(manager->Login()) << "the next login starts the adapter service again";
    EXPECT_TRUE(manager->IsOrbRunning());
    EXPECT_EQ(ThreadsNamed(ORB_THREAD), 1u);
}

TEST_F(QvAdapterManagerTest, WithoutTheNamingServiceTheStartGivesUpInTimeAndALaterLoginSucceeds)
{
    // Set before the next manager is made, since the timed GetInstance() below already makes the
    // first start attempt. The limit checked there is this timeout plus one second of slack.
    ConfigStore::SetIntAttribute("Corba/StartTimeoutMs", 3000);
    // From no hosted service; the ORB goes down with it and with the failed
    // start: drop what came from it.
    control = QvJobServerDouble::Control::_nil();
    // The stop comes before the deletion because it is called through the instance. Both come
    // before the naming service goes away, so the manager built afterwards starts with neither a
    // hosted service nor a naming service.
    CQvAdapterManager::GetInstance()->StopQvAdapterORBServer();
    CQvAdapterManager::DeleteInstance();
    ASSERT_TRUE(TestJobServer::StopNames());

    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms + 1000ms);
    EXPECT_FALSE(manager->IsOrbRunning());
    EXPECT_FALSE(manager->Login());
    EXPECT_FALSE(manager->Login());
    std::string output = testing::internal::GetCapturedStdout();
    // Three failed starts, said once.
    EXPECT_EQ(Count(output, "QvAdapterManager::ORBThread created..."), 1u) << output;
    EXPECT_EQ(Count(output, "QvAdapterManager::ORBRunThread: "), 1u) << output;
    EXPECT_EQ(Count(output, "QvAdapterManager::ORBThread exited..."), 1u) << output;
    EXPECT_EQ(Count(output, LOST_LINE), 1u) << output;

    ASSERT_TRUE(TestJobServer::StartNames());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(manager->Login()) << "the next login starts the adapter service again";
    output = testing::internal::GetCapturedStdout();
    // Compares the entire output, so an exit or failure line beside the created line would fail
    // here too.
    EXPECT_EQ(output, "QvAdapterManager::ORBThread created...\n") << "the start that succeeds is said";
    EXPECT_TRUE(manager->IsOrbRunning());
    EXPECT_NE(ListContext().find(manager->GetServiceName() + ".Object"), std::string::npos);
}

// Another process (a second connector on the same naming service that drew
// the same number) bound its service over this one's, and may have ended
// since; or the naming service lost the binding.
TEST_F(QvAdapterManagerTest, AServiceNameTakenOverOrLostLeavesTheJobServerReachedThroughTheOwnService)
{
    const std::string name = CQvAdapterManager::GetInstance()->GetServiceName();
    ASSERT_TRUE(CQvAdapterManager::GetInstance()->Login());
    CORBA::ORB_var orb = LinkTest::Orb();
    // Kept so that the binding can be put back after each case.
    CORBA::Object_var own = TestJobServer::Resolve(name);
    // Resolved while the first double runs. Once that double is stopped, this reference leads to a
    // process that has ended, whereas the one resolved after the restart leads to a live one.
    // Resolving it later would make the first two cases the same.
    CORBA::Object_var ended = TestJobServer::Resolve("QvJobServer");
    ASSERT_TRUE(TestJobServer::StopDouble());
    ASSERT_TRUE(TestJobServer::StartDouble());
    // The fixture's control belonged to the stopped double, so a new one is fetched from its
    // successor.
    control = TestJobServer::ResetControl();
    CORBA::Object_var running = TestJobServer::Resolve("QvJobServer");
    CORBA::Object_var rootObject = orb->resolve_initial_references("NameService");
    CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(rootObject);
    struct SCase
    {
        const char* what;
        std::function<void()> takeName;
        bool refused;
    };
    // A refusal is expected when the name leads to a foreign object, alive or not. With the
    // binding gone there is no object to refuse, so that line must be absent. The lambdas capture
    // locals by reference and are run within this test.
    const std::vector<SCase> cases = {
        {"a service of a running process", [&] { DoubleNaming::Bind(orb, name, running); }, true},
        {"a service of a process that ended", [&] { DoubleNaming::Bind(orb, name, ended); }, true},
        {"the binding lost", [&] { root->unbind(DoubleNaming::ServiceName(name)); }, false},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        test.takeName();
        // The name is changed first and the manager dropped second, so the new manager meets the
        // altered binding when it starts.
        CQvAdapterManager::DeleteInstance();
        // A new capture per case starts the trace count at zero, so one event must give exactly
        // one trace.
        CLogCapture log;
        EXPECT_TRUE(CQvAdapterManager::GetInstance()->Login()) << "the job server is still reached";
        EXPECT_EQ(log.Contains(L"is not this process's adapter service; refused"), test.refused);
        QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
        EXPECT_EQ(subscribers->length(), 1u) << "nothing subscribed to another object";
        Emit({"TicketStateChanged", "status=3", "jobId=4"});
        EXPECT_EQ(WaitForTraces(log, 1), 1u) << "the printer's events reach this process's servant";
        // Puts this process's service back under the name, so the next case, or a later test,
        // starts from an intact binding.
        DoubleNaming::Bind(orb, name, own);
    }
}
