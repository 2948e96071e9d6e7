#include "ConfigStore.h"
#include "JDFTicketController.h"
#include "LogCapture.h"
#include "LoopbackHttpFileServer.h"
#include "Polling.h"
#include "RecordingServer.h"
#include "SignalDispatcher.h"
#include "StringUtils.h"
#include "TaskRunner.h"
#include "TestDatabase.h"
#include "TicketRoutingPolicy.h"
#include "TicketTaskFixture.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern std::mutex g_stepCallsMutex;
extern std::vector<std::wstring> g_stepEntries;
void CloseStepGate();
void OpenStepGate();

namespace
{
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";
const char* const DOWN_REPLY = "HTTP/1.1 503 Service Unavailable\r\ncontent-length:0\r\n\r\n";

std::wstring UrlOf(const CRecordingServer& server, const std::string& path)
{
    return JDF::WString("http://127.0.0.1:" + std::to_string(server.Port()) + path);
}

// A ticket on which the status change audits wrote the Good amount.
std::wstring PrintedTicket(const std::wstring& amount = L"12")
{
    return L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"DP1\" Type=\"DigitalPrinting\" JobID=\"J1\" "
           L"Status=\"InProgress\" Version=\"1.3\"><ResourcePool><Component ID=\"C1\" Class=\"Quantity\" "
           L"Status=\"Unavailable\"/></ResourcePool><ResourceLinkPool><ComponentLink rRef=\"C1\" Usage=\"Output\" "
           L"ActualAmount=\"" + amount + L"\"/></ResourceLinkPool></JDF>";
}

bool ReturnDue(const std::wstring& id, int status)
{
    std::list<std::wstring> ids;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetRecords(ids, status);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

// The connector's chains in the real controller, on the real task runner,
// with a test printer behind print server 1.
class TicketChains : public CTicketTaskFixture
{
protected:
    void SetUp() override
    {
        CTicketTaskFixture::SetUp();
        ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 1);
        ASSERT_TRUE(m_runner.Init());
        ASSERT_TRUE(m_runner.Startup());
        m_signals.StartUp();
    }
    void TearDown() override
    {
        OpenStepGate();
        Stop();
        m_signals.Shutdown();
        CTicketTaskFixture::TearDown();
    }

    void Start(const std::vector<std::string>& steps = {})
    {
        m_sequence = BuildSequence(steps);
        ASSERT_TRUE(m_controller.Init(&m_routing, &m_runner, &m_hub, &m_accessController, m_sequence.get(), &m_signals));
        ASSERT_TRUE(m_controller.Startup());
    }
    // In the connector's order: the task runner stops before the controller.
    void Stop()
    {
        m_runner.Shutdown();
        m_controller.Shutdown();
    }

    void Submit(std::wstring id) { m_controller.SubmitTicket(id); }
    // An entry the printer took, as SubmitTicket leaves it; returned to
    // returnUrl when one is given.
    std::wstring EntryOnThePrinter(const std::wstring& jdf = DigitalPrintingTicket(),
                                   const std::wstring& returnUrl = L"")
    {
        const std::wstring id = AddEntry(jdf);
        AddContent(id, L"/cache/a.pdf", L"R1", 1);
        if (!returnUrl.empty())
            SetReturnUrl(id, returnUrl);
        Submit(id);
        EXPECT_TRUE(WaitForImports(id, 1));
        EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
        return id;
    }
    static void SetReturnUrl(const std::wstring& id, const std::wstring& url)
    {
        TicketTableRecord urls;
        urls.m_jmfReturnUrl = url;
        EXPECT_TRUE(Tickets()->UpdateTicketRecord(id, urls));
    }
    bool WaitForImports(const std::wstring& id, size_t count)
    {
        return WaitUntil([&] { return m_machine->ImportCount(id) >= count; });
    }
    // A new entry whose Status signals go to url.
    std::wstring AddSubscribedEntry(const std::wstring& url)
    {
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        AddSubscription(url, id, L"Sender1",
                        L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\"/>");
        return id;
    }
    // An entry as the close check finds it: printed, its return marked as
    // given and due to the receiver's "/return".
    static std::wstring PrintedEntry(const CRecordingServer& receiver, int sendStatus = 1,
                                     const std::wstring& amount = L"12")
    {
        const std::wstring id = AddEntry(PrintedTicket(amount), 7);
        TicketTableRecord row = Row(id);
        row.m_jmfReturnUrl = UrlOf(receiver, "/return");
        row.m_status = 11;
        EXPECT_TRUE(Tickets()->UpdateTicketRecord(id, row));
        std::wstring marked = id;
        Tickets()->Update_JDFSendStatus(marked, sendStatus);
        return id;
    }
    // Runs a controller and task runner of a later run, with this one's
    // printer and sequence, while meanwhile runs.
    void RunALaterController(const std::function<void()>& meanwhile)
    {
        CTaskRunner runner;
        ASSERT_TRUE(runner.Init() && runner.Startup());
        CJDFTicketController later;
        CTicketRoutingPolicy routing(&later);
        ASSERT_TRUE(later.Init(&routing, &runner, &m_hub, &m_accessController, m_sequence.get(), &m_signals));
        ASSERT_TRUE(later.Startup());
        meanwhile();
        runner.Shutdown();
        later.Shutdown();
    }
    // The job database goes away as the entry's submission, which goOn
    // starts, is given the machine: the submission cannot take the ticket,
    // and the entry is imported, once, after the database is back.
    void SubmittedOnceAfterTheDatabaseWasAway(const std::wstring& id, const std::function<void()>& goOn)
    {
        CLogCapture log(1);
        std::atomic<bool> stopped{false};
        m_pMonitor->OnceGiven([&] { stopped = TestDatabase::Stop(); });
        goOn();
        const bool untaken = WaitUntil([&] {
            return log.Contains(L"the ticket of queue entry " + id + L" could not be taken for the printer");
        });
        EXPECT_EQ(m_machine->ImportCount(id), 0u);
        ASSERT_TRUE(TestDatabase::Start());
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(untaken);

        ASSERT_TRUE(WaitForImports(id, 1));
        EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
        EXPECT_TRUE(StaysUnimported(L"none"));
        EXPECT_EQ(m_machine->ImportCount(id), 1u);
    }
    // Lets the controller finish what it has, then says whether the entry
    // is still not imported.
    bool StaysUnimported(const std::wstring& id)
    {
        std::this_thread::sleep_for(300ms);
        return m_machine->ImportCount(id) == 0;
    }

    // The signals of the controller's steps go out through it, as in the
    // connector; it outlives the controller and the runner.
    CSignalDispatcher m_signals;
    CTaskRunner m_runner;
    CJDFTicketController m_controller;
    CTicketRoutingPolicy m_routing{&m_controller};
    std::unique_ptr<CJDFSequenceBuilder> m_sequence;
};

TEST_F(TicketChains, ASubmittedEntryIsProcessedThenImportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    Submit(id);
    ASSERT_TRUE(WaitForImports(id, 1));
    ASSERT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    EXPECT_TRUE(StaysUnimported(L"other"));
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

TEST_F(TicketChains, AProcessingTheStoppedRunnerDidNotRunLeavesTheEntryToBeProcessedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    // As in the connector's stop: the task runner ends before the controller.
    m_runner.Shutdown();
    CLogCapture log(3);
    Submit(id);
    ASSERT_TRUE(WaitUntil(
        [&] { return log.Contains(L"the SubmitTicket of queue entry " + id + L" ended with the connector's stop"); }));
    // Not taken for processed: the next start processes it again.
    EXPECT_EQ(Row(id).m_jdfSendStatus, TicketTask::Send_InProcessing);
    EXPECT_EQ(m_machine->ImportCount(id), 0u);
}

TEST_F(TicketChains, AnEntryForAnOfflineServerWaitsForItsNextLogin)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    m_pMonitor->SetConnected(false);
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return Row(id).m_state == 6; }));
    EXPECT_TRUE(m_controller.SendJobsAhead(2)); // another server
    EXPECT_TRUE(StaysUnimported(id));

    m_pMonitor->SetConnected(true);
    EXPECT_TRUE(m_controller.SendJobsAhead(1));
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
}

TEST_F(TicketChains, AHeldEntryIsImportedOnlyAfterItsResume)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket(), 3);
    CLogCapture log(3);
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is held"); }));
    EXPECT_TRUE(StaysUnimported(id));

    // As the ResumeQueueEntry processor does: the state first.
    Tickets()->SetJDFState(id, 2);
    std::wstring resumed = id;
    m_controller.ResumeTicket(resumed);
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_FALSE(m_machine->Imports()[0].conversion.bHeld);
}

// A HoldQueueEntry lands after the processing let the entry go on and
// before its submission takes the ticket: the entry waits for its resume
// instead of being printed while it is answered Held.
TEST_F(TicketChains, AnEntryHeldAsItsSubmissionStartsIsImportedOnlyAfterItsResume)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    m_pMonitor->OnceGiven([&] {
        // As the HoldQueueEntry processor does: the state first.
        ASSERT_TRUE(Tickets()->SetJDFState(id, 3));
        std::wstring held = id;
        m_controller.HoldTicket(held);
    });
    CLogCapture log(3);
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is held"); }));
    EXPECT_TRUE(StaysUnimported(id));
    EXPECT_EQ(Row(id).m_state, 3);
    EXPECT_TRUE(m_machine->Commands().empty());

    Tickets()->SetJDFState(id, 2);
    std::wstring resumed = id;
    m_controller.ResumeTicket(resumed);
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

TEST_F(TicketChains, ASecondSubmissionOfAnEntryOnThePrinterIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    Submit(id);
    ASSERT_TRUE(WaitForImports(id, 1));
    CLogCapture log(0);
    Submit(id);
    ASSERT_TRUE(
        WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is processed already or on the printer"); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

TEST_F(TicketChains, FiftyEntriesSubmittedAtOnceAreEachImportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    std::vector<std::wstring> ids;
    for (int entry = 0; entry < 50; ++entry)
        ids.push_back(AddEntry(DigitalPrintingTicket()));
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 5; ++caller)
        callers.emplace_back([&, caller] {
            for (size_t entry = caller; entry < ids.size(); entry += 5)
                Submit(ids[entry]);
        });
    for (auto& caller : callers)
        caller.join();
    ASSERT_TRUE(WaitUntil([&] { return m_machine->Imports().size() >= ids.size(); }, 60s));
    for (const std::wstring& id : ids)
        EXPECT_EQ(m_machine->ImportCount(id), 1u) << "entry " << id;
}

TEST_F(TicketChains, AFirstContentRowNotCachedIsDownloadedAfterTheImport)
{
    CScratchFolder cache;
    CLoopbackHttpFileServer http;
    http.Add("/a.pdf", "content");
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    const fs::path target = cache.Path() / "run-1.pdf";
    AddContent(id, target.wstring(), L"R1", 0, JDF::WString(http.Url("/a.pdf").c_str()));
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(target) && Row(id).m_state == 1 && !m_machine->Progress().empty(); }));
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
    EXPECT_FALSE(m_machine->Imports()[0].conversion.bContentCached);
    EXPECT_EQ(m_machine->Progress().back().percent, 100);
}

TEST_F(TicketChains, CommandsForAnEntryOnThePrinterEachRunTheirTask)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = EntryOnThePrinter();
    CLogCapture log;
    using Command = void (CJDFTicketController::*)(std::wstring&);
    const std::pair<Command, const wchar_t*> commands[] = {
        {&CJDFTicketController::HoldTicket, L"HoldJob"},     {&CJDFTicketController::ResumeTicket, L"ResumeJob"},
        {&CJDFTicketController::SuspendTicket, L"SuspendJob"}, {&CJDFTicketController::AbortTicket, L"AbortJob"},
        {&CJDFTicketController::RemoveTicket, L"DeleteJob"}};
    std::vector<std::wstring> expected;
    for (const auto& command : commands)
    {
        std::wstring argument = id;
        (m_controller.*command.first)(argument);
        expected.push_back(std::wstring(command.second) + L" " + id);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_machine->Commands().size() == expected.size(); }));
    EXPECT_EQ(m_machine->Commands(), expected) << "each once, in arrival order";
    for (const wchar_t* task : {L"Hold", L"Resume", L"Suspend", L"Abort", L"Remove"})
        EXPECT_TRUE(log.Contains(L"Inside CTicket" + std::wstring(task) + L"Task::DoTask() QueueEntryID = " + id));
}

// The controller keeps no entry whose work ended with nothing left to
// remember: its memory stays flat over a long run.
TEST_F(TicketChains, EntriesWhoseWorkEndedForGoodAreForgotten)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CLogCapture log(3);
    const std::wstring deleted = EntryOnThePrinter();
    ASSERT_TRUE(Tickets()->RemoveTicket(deleted)); // as the printer's job-deleted event does
    m_machine->RefuseImports();
    std::vector<std::wstring> forgotten;
    for (int entry = 0; entry < 3; ++entry)
    {
        forgotten.push_back(AddEntry(DigitalPrintingTicket())); // its import fails
        Submit(forgotten.back());
    }
    forgotten.push_back(L"no-such-entry"); // a command only passes through
    m_controller.SuspendTicket(forgotten.back());
    for (const std::wstring& id : forgotten)
        EXPECT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" forgotten"); })) << id;
    EXPECT_TRUE(WaitUntil([&] {
        return log.Contains(L"queue entry " + deleted + L" is no longer due for its return, it is forgotten");
    }));
}

TEST_F(TicketChains, ACommandWithThePrintServerOfflineIsOnlyLogged)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = EntryOnThePrinter();
    m_pMonitor->SetConnected(false);
    CLogCapture log(0);
    std::wstring argument = id;
    m_controller.HoldTicket(argument);
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"Execution of Ticket Hold Task has failed since pMachine is NULL"); }));
    EXPECT_TRUE(m_machine->Commands().empty());
}

TEST_F(TicketChains, AnEntryAbortedBeforeItReachedThePrinterNeverDoes)
{
    ASSERT_NO_FATAL_FAILURE(Start({"slow"}));
    // Aborted while its processing runs.
    const std::wstring processing = AddEntry(DigitalPrintingTicket());
    Submit(processing);
    std::this_thread::sleep_for(100ms);
    Tickets()->SetJDFState(processing, 8);
    std::wstring argument = processing;
    m_controller.AbortTicket(argument);

    // Aborted while it waits for its print server.
    m_pMonitor->SetConnected(false);
    const std::wstring waiting = AddEntry(DigitalPrintingTicket());
    Submit(waiting);
    ASSERT_TRUE(WaitUntil([&] { return Row(waiting).m_statusMessage == L"Tolsa QZ server is offline or connectivity Broken"; }));
    Tickets()->SetJDFState(waiting, 8);
    argument = waiting;
    m_controller.AbortTicket(argument);
    std::this_thread::sleep_for(200ms);
    m_pMonitor->SetConnected(true);
    m_controller.SendJobsAhead(1);

    EXPECT_TRUE(StaysUnimported(processing));
    EXPECT_TRUE(StaysUnimported(waiting));
    EXPECT_EQ(Row(processing).m_state, 8);
    EXPECT_EQ(Row(waiting).m_state, 8);
    EXPECT_TRUE(m_machine->Commands().empty());
}

TEST_F(TicketChains, ARemovedEntryLeavesNothingButFilesOutsideTheConnectorsFolders)
{
    CScratchFolder folders;
    const fs::path downloads = folders.Path() / "downloads";
    fs::create_directories(downloads);
    ConfigStore::SetStringAttribute("DownloadPath/Path", downloads.wstring());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    const fs::path jobFolder = downloads / id;
    const fs::path inside = jobFolder / "page.pdf";
    const fs::path outside = folders.Path() / "elsewhere" / "keep.pdf";
    for (const fs::path& file : {inside, outside})
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "content";
    }
    AddContent(id, inside.wstring(), L"R1", 1);
    AddContent(id, outside.wstring(), L"R2", 1);
    AddSubscription(L"http://127.0.0.1:9/", id, L"Sender1", L"<Query/>");
    Submit(id);
    ASSERT_TRUE(WaitForImports(id, 1));

    CLogCapture log(3);
    std::wstring argument = id;
    m_controller.RemoveTicket(argument);
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" forgotten"); }));
    TicketTableRecord row;
    EXPECT_FALSE(Tickets()->GetTicketRecord(id, &row));
    std::vector<ContentTableRecord> content;
    CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(id, content);
    EXPECT_TRUE(content.empty());
    std::vector<StatusSubTableRecord> subscriptions;
    CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->GetRecords(id, L"", L"", L"", false, subscriptions);
    EXPECT_TRUE(subscriptions.empty());
    EXPECT_FALSE(fs::exists(jobFolder));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(m_machine->Commands(), std::vector<std::wstring>{L"DeleteJob " + id});
    ConfigStore::SetStringAttribute("DownloadPath/Path", L"");
}

// The job database goes away as a Waiting entry is removed: its rows cannot
// be removed then, and the close check removes them once it answers.
TEST_F(TicketChains, ARemovalThatCouldNotReadTheRowRemovesItOnceTheDatabaseIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    CLogCapture log(1);
    ASSERT_TRUE(TestDatabase::Stop());
    std::wstring argument = id;
    m_controller.RemoveTicket(argument);
    const bool failed = WaitUntil([&] { return log.Contains(L"the row of queue entry " + id + L" could not be read"); });
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(failed);

    TicketTableRecord row;
    ASSERT_TRUE(WaitUntil([&] { return Tickets()->ReadTicketRecord(id, &row) == ERowRead::Missing; }, 20s));
    std::vector<ContentTableRecord> content;
    EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(id, content));
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(m_machine->ImportCount(id), 0u);
}

// The content rows cannot be read as an entry is removed: its row stays,
// so that the removal the close check makes again finds and removes them.
TEST_F(TicketChains, ARemovalThatCouldNotReadTheContentRowsKeepsTheRowUntilItRemovesThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    CLogCapture log(1);
    // The content table away, and back at the end whatever happens.
    struct SContentAway
    {
        bool m_away = TestDatabase::RunSql("RENAME TABLE CONTENT TO CONTENT_AWAY;");
        bool Back()
        {
            if (!std::exchange(m_away, false))
                return true;
            return TestDatabase::RunSql("RENAME TABLE CONTENT_AWAY TO CONTENT;");
        }
        ~SContentAway() { Back(); }
    } away;
    ASSERT_TRUE(away.m_away);
    std::wstring argument = id;
    m_controller.RemoveTicket(argument);
    const bool failed = WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is not removed yet"); });
    TicketTableRecord row;
    const ERowRead kept = Tickets()->ReadTicketRecord(id, &row);
    ASSERT_TRUE(away.Back());
    ASSERT_TRUE(failed);
    EXPECT_EQ(kept, ERowRead::Read);

    ASSERT_TRUE(WaitUntil([&] { return Tickets()->ReadTicketRecord(id, &row) == ERowRead::Missing; }, 20s));
    std::vector<ContentTableRecord> content;
    EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(id, content));
    EXPECT_TRUE(content.empty());
}

// The printer's finishing event writes the entry's end before it stores its
// audits in the JDF: a close check that finds the end first leaves the
// close to that event or to the next check, so the return carries them.
TEST_F(TicketChains, AnEndTheCloseCheckFindsBeforeItsAuditsIsReturnedWithThem)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(PrintedTicket());
    SetReturnUrl(id, UrlOf(receiver, "/return"));
    Submit(id);
    ASSERT_TRUE(WaitForImports(id, 1));

    Tickets()->UpdateTicketStatus(id, 11);
    Tickets()->SetJDFState(id, 7);
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is finished, the next check"); }));
    TicketTableRecord row = Row(id);
    const size_t root = row.m_jdf.find(L"<JDF ");
    ASSERT_NE(root, std::wstring::npos);
    row.m_jdf.insert(root + 5, L"DescriptiveName=\"audited\" ");
    ASSERT_TRUE(Tickets()->UpdateTicketRecord(id, row));

    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1 && ReturnDue(id, 0); }));
    std::string jdf;
    JDF::JDFParser parser;
    ReturnParams(receiver.Requests()[0], jdf, parser);
    EXPECT_NE(jdf.find("DescriptiveName=\"audited\""), std::string::npos) << jdf;
}

TEST_F(TicketChains, APrintedEntryIsReturnedOnceAlsoAcrossARestart)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(PrintedTicket());
    SetReturnUrl(id, UrlOf(receiver, "/return"));
    Submit(id);
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_TRUE(ReturnDue(id, 4)) << "its submission took the ticket for the printer";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(receiver.Requests().empty()) << "not before it is finished";

    // The printer's events: printed.
    Tickets()->UpdateTicketStatus(id, 11);
    Tickets()->SetJDFState(id, 7);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1 && ReturnDue(id, 0); }));
    std::string jdf;
    JDF::JDFParser parser;
    const JDF::KElement params = ReturnParams(receiver.Requests()[0], jdf, parser);
    EXPECT_EQ(params.GetAttribute(L"Completed"), L"DP1");
    JDF::JDFParser returned;
    ASSERT_TRUE(returned.StringParse(jdf));
    const JDF::KElement amount = returned.GetDocument().GetRoot().GetElement(L"ResourceLinkPool")
                                     .GetElement(L"ComponentLink").GetElement(L"AmountPool").GetElement(L"PartAmount");
    EXPECT_EQ(amount.GetAttribute(L"ActualAmount"), L"12");
    EXPECT_EQ(amount.GetElement(L"Part").GetAttribute(L"Condition"), L"Good");
    // What went back is what is stored: the close's changes and its
    // accounting audit included.
    EXPECT_EQ(jdf, StringUtils::UTF8FromUni(Row(id).m_jdf));
    EXPECT_EQ(returned.GetDocument().GetRoot().GetAttribute(L"Status"), L"Completed");
    EXPECT_FALSE(returned.GetDocument().GetRoot().GetElement(L"ResourcePool").GetElement(L"Employee").isNull());

    // A controller of a later run does not close it again: the return of
    // another printed entry shows that it has looked.
    Stop();
    CRecordingServer witness(OK_REPLY);
    ASSERT_TRUE(witness.Ready());
    PrintedEntry(witness);
    bool looked = false;
    ASSERT_NO_FATAL_FAILURE(
        RunALaterController([&] { looked = WaitUntil([&] { return !witness.Requests().empty(); }); }));
    ASSERT_TRUE(looked);
    EXPECT_EQ(receiver.Requests().size(), 1u);
}

// An amount the ticket came with, beyond what a count holds, is returned
// at the count's limit, never wrapped into another number.
TEST_F(TicketChains, AGoodAmountBeyondAnIntIsReturnedAtItsLimit)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"3000000000", L"2147483647"}, {L"1e300", L"2147483647"}, {L"-3000000000", L"-2147483648"}, {L"12.6", L"13"}};
    std::vector<std::wstring> ids;
    for (const auto& c : cases)
        ids.push_back(PrintedEntry(receiver, 1, c.first));
    ASSERT_NO_FATAL_FAILURE(Start());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ASSERT_TRUE(WaitUntil([&] { return ReturnDue(ids[i], 0); })) << JDF::WString(cases[i].first).GetUTF8String();
        JDF::JDFParser returned;
        ASSERT_TRUE(returned.StringParse(Row(ids[i]).m_jdf));
        const JDF::KElement amount = returned.GetDocument().GetRoot().GetElement(L"ResourceLinkPool")
                                         .GetElement(L"ComponentLink").GetElement(L"AmountPool").GetElement(L"PartAmount");
        EXPECT_EQ(amount.GetAttribute(L"ActualAmount"), cases[i].second) << JDF::WString(cases[i].first).GetUTF8String();
    }
}

TEST_F(TicketChains, AnEntryThePrinterFinishedIsReturnedAtOnceAndOnceWithoutTheCloseCheck)
{
    ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 3600);
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto printing = [&] {
        const std::wstring id = EntryOnThePrinter(PrintedTicket(), UrlOf(receiver, "/return"));
        EXPECT_TRUE(WaitUntil([&] { return ReturnDue(id, 4); }));
        return id;
    };
    const auto finish = [](const std::wstring& id) {
        Tickets()->UpdateTicketStatus(id, 11);
        Tickets()->SetJDFState(id, 7);
    };
    const auto report = [&](std::wstring id) { m_controller.QueueEntryFinished(id, Row(id)); };
    const auto returned = [&](const std::wstring& id) {
        const std::string marker = "QueueEntryID=\"" + StringUtils::UTF8FromUni(id) + "\"";
        const std::vector<std::string> requests = receiver.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const std::string& request) { return request.find(marker) != std::string::npos; });
    };

    // Told while it still prints: it stays.
    const std::wstring early = printing();
    report(early);
    // Told twice once finished, perhaps before its submission's work has
    // ended: returned once, without a close check.
    const std::wstring told = printing();
    finish(told);
    report(told);
    report(told);
    ASSERT_TRUE(WaitUntil([&] { return returned(told) == 1 && ReturnDue(told, 0); }));
    // The controller takes its news in order: the early report was taken.
    EXPECT_EQ(returned(early), 0);
    EXPECT_TRUE(ReturnDue(early, 4));
    finish(early);
    report(early);
    ASSERT_TRUE(WaitUntil([&] { return returned(early) == 1 && ReturnDue(early, 0); }));
    EXPECT_EQ(receiver.Requests().size(), 2u);
}

// The finishing event read the entry's row, then a close check closed and
// returned the entry before the controller took the event's news: the
// close from that row finds the return made and closes nothing, whether
// the check's return went out or failed.
TEST_F(TicketChains, AFinishingEventTheCloseCheckOvertookReturnsNothingMore)
{
    // No retry of the failed return comes within the test.
    ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 3600);
    struct SRetryPauseReset
    {
        ~SRetryPauseReset() { ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 30); }
    } reset;
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const bool failed : {false, true})
    {
        receiver.SetReply(failed ? DOWN_REPLY : OK_REPLY);
        const size_t before = receiver.Requests().size();
        const std::wstring id = PrintedEntry(receiver, 4);
        const TicketTableRecord atTheEvent = Row(id);
        const int mark = failed ? TicketTask::Send_ReturnFailed : TicketTask::Send_Returned;
        ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == before + 1 && ReturnDue(id, mark); }));
        ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" forgotten"); }));
        const std::wstring closed = Row(id).m_jdf;

        std::wstring argument = id;
        m_controller.QueueEntryFinished(argument, atTheEvent);
        ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"queue entry " + id + L" is no longer finished"); }));
        EXPECT_EQ(receiver.Requests().size(), before + 1) << failed;
        EXPECT_TRUE(Row(id).m_jdf == closed) << "closed once: " << failed;
        EXPECT_TRUE(ReturnDue(id, mark)) << failed;
    }
}

// The printer ended the job itself: its close asks nothing of the printer,
// so a link lost meanwhile is no error.
TEST_F(TicketChains, AFinishedEntryIsReturnedWithThePrintServerOffline)
{
    ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 3600);
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = PrintedEntry(receiver, 4);
    m_pMonitor->SetConnected(false);
    CLogCapture log(0);
    std::wstring argument = id;
    m_controller.QueueEntryFinished(argument, Row(id));

    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1 && ReturnDue(id, 0); }));
    EXPECT_EQ(Row(id).m_state, 7);
    EXPECT_FALSE(log.Contains(L"GetMachine returned NULL"));
}

// The removal waits for the close under way and is then made.
TEST_F(TicketChains, ARemovalThatComesWhileTheEntrysCloseRunsRemovesItOnceTheCloseEnded)
{
    ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 3600);
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = EntryOnThePrinter(PrintedTicket(), UrlOf(receiver, "/return"));
    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(id, 4); }));

    receiver.Hold();
    Tickets()->UpdateTicketStatus(id, 11);
    Tickets()->SetJDFState(id, 7);
    std::wstring argument = id;
    m_controller.QueueEntryFinished(argument, Row(id));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1; }));
    m_controller.RemoveTicket(argument);
    receiver.Release();

    TicketTableRecord row;
    ASSERT_TRUE(WaitUntil([&] { return !Tickets()->GetTicketRecord(id, &row); }));
    EXPECT_EQ(receiver.Requests().size(), 1u);
}

TEST_F(TicketChains, AnAbortedWaitingEntryIsSignalledAndReturnedAsAborted)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const bool processed : {true, false})
    {
        SCOPED_TRACE(processed ? "waiting for its print server" : "before its processing began");
        const size_t before = receiver.Requests().size();
        m_pMonitor->SetConnected(!processed);
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        SetReturnUrl(id, UrlOf(receiver, "/return"));
        AddSubscription(UrlOf(subscriber, "/signals"), id, L"Sender1",
                        L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\"/>");
        const size_t signalled = subscriber.Requests().size();
        std::wstring argument = id;
        if (processed)
        {
            Submit(id);
            ASSERT_TRUE(WaitUntil([&] { return Row(id).m_state == 6; }));
            Tickets()->SetJDFState(id, 8); // as the AbortQueueEntry processor does
        }
        else
        {
            // The abort was stored before the controller took up the submission.
            Tickets()->SetJDFState(id, 8);
            Submit(id);
        }
        m_controller.AbortTicket(argument);
        ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == before + 1 && ReturnDue(id, 0); }));
        std::string jdf;
        JDF::JDFParser parser;
        const JDF::KElement params = ReturnParams(receiver.Requests().back(), jdf, parser);
        EXPECT_EQ(params.GetAttribute(L"QueueEntryID"), id);
        EXPECT_EQ(params.GetAttribute(L"Aborted"), L"DP1");
        EXPECT_FALSE(params.HasAttribute(L"Completed") && !params.GetAttribute(L"Completed").empty());
        EXPECT_EQ(m_machine->ImportCount(id), 0u);
        // Its subscribers are told, once.
        ASSERT_TRUE(WaitUntil([&] { return subscriber.Requests().size() > signalled; }));
        EXPECT_EQ(subscriber.Requests().size(), signalled + 1);
        EXPECT_NE(RawRequestBody(subscriber.Requests().back()).find("Status=\"Aborted\""), std::string::npos);
    }
}

// What the ResubmitQueueEntry processor does: the new ticket in the row,
// marked to be processed again, then SubmitTicket.
void Resubmit(CJDFTicketController& controller, const std::wstring& id, const std::wstring& jdf)
{
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        id, [&](const TicketTableRecord&, TicketTableRecord& change) {
            change.m_jdf = jdf;
            change.m_jdfSendStatus = 3;
            return true;
        }));
    std::wstring argument = id;
    controller.SubmitTicket(argument);
}

size_t StepCallsOf(const std::wstring& id)
{
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    return static_cast<size_t>(std::count(g_stepEntries.begin(), g_stepEntries.end(), id));
}

// The processing under way saves nothing over the new ticket; the new one
// is processed once the running processing ended, and imported once.
TEST_F(TicketChains, AResubmissionDuringTheProcessingIsProcessedOnceItEnds)
{
    ASSERT_NO_FATAL_FAILURE(Start({"gated"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket(L"OLD"));
    CloseStepGate();
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return StepCallsOf(id) == 1; }));
    ASSERT_NO_FATAL_FAILURE(Resubmit(m_controller, id, DigitalPrintingTicket(L"NEW")));
    EXPECT_TRUE(StaysUnimported(id));
    OpenStepGate();

    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_EQ(StepCallsOf(id), 2u);
    const TicketTableRecord row = Row(id);
    EXPECT_NE(row.m_jdf.find(L"ID=\"NEW\""), std::wstring::npos) << row.m_jdf;
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    EXPECT_EQ(Row(id).m_jdfSendStatus, 4);
    EXPECT_TRUE(StaysUnimported(L"none"));
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

// The job database goes away while an entry is processed: the processing
// cannot write its end, and the close check processes the entry again once
// the database answers.
TEST_F(TicketChains, AnEntryWhoseProcessingCouldNotWriteItsEndIsProcessedAgainOnceTheDatabaseIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start({"gated"}));
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    CLogCapture log(1);
    CloseStepGate();
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return StepCallsOf(id) == 1; }));
    ASSERT_TRUE(TestDatabase::Stop());
    OpenStepGate();
    const bool unwritten = WaitUntil(
        [&] { return log.Contains(L"the end of the processing of queue entry " + id + L" could not be written"); });
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(unwritten);

    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_EQ(StepCallsOf(id), 2u);
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    EXPECT_TRUE(StaysUnimported(L"none"));
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

// The job database goes away as the submission of a processed entry
// starts: the submission cannot take the ticket, and the close check
// submits the entry again once the database answers.
TEST_F(TicketChains, AProcessedEntryWhoseSubmissionCouldNotTakeItsTicketIsSubmittedOnceTheDatabaseIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    ASSERT_NO_FATAL_FAILURE(SubmittedOnceAfterTheDatabaseWasAway(id, [&] { Submit(id); }));
}

// The print server logs in again while the job database is away: the
// submission of the entry that waited for it cannot take its ticket, its
// chain ends, and no later login passes it on; the close check submits it
// once the database answers, its row still saying it waits for the server.
TEST_F(TicketChains, AnEntryWaitingForItsServerWhoseSubmissionMetTheDatabaseAwayIsSubmittedOnceItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    m_pMonitor->SetConnected(false);
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return Row(id).m_state == 6; }));
    ASSERT_NO_FATAL_FAILURE(SubmittedOnceAfterTheDatabaseWasAway(id, [&] {
        m_pMonitor->SetConnected(true);
        EXPECT_TRUE(m_controller.SendJobsAhead(1));
    }));
}

// The job database goes away as the printer refuses an entry's job: the
// refusal cannot be written, and once the database answers the close check
// submits the entry again, whose refusal then ends it Aborted.
TEST_F(TicketChains, AnEntryWhoseRefusalCouldNotBeWrittenIsSubmittedAgainAndEndsAborted)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    CLogCapture log(3);
    std::atomic<bool> stopped{false};
    std::atomic<int> refusals{0};
    m_machine->RefuseImports([&] {
        if (++refusals == 1)
            stopped = TestDatabase::Stop();
    });
    Submit(id);
    // Its chain ended without the failure written.
    const bool unended = WaitUntil([&] { return log.Contains(L"queue entry " + id + L" forgotten"); });
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(unended);

    ASSERT_TRUE(WaitUntil([&] { return Row(id).m_state == 8; }, 20s));
    EXPECT_EQ(Row(id).m_statusMessage, L"Failed to create Job On TolsaQZ");
    EXPECT_EQ(refusals, 2);
}

namespace
{
// The job database refuses every change of a ticket row that breaks the
// condition, until Take() or the end of the scope.
class CRowChangesRefused
{
public:
    explicit CRowChangesRefused(const std::string& condition)
        : m_bRefusing(TestDatabase::RunSql("ALTER TABLE JDFTICKET ADD CONSTRAINT REFUSED_CHANGE CHECK (" + condition +
                                           ")"))
    {
    }
    ~CRowChangesRefused() { Take(); }
    bool Refusing() const { return m_bRefusing; }
    bool Take()
    {
        return !std::exchange(m_bRefusing, false) ||
               TestDatabase::RunSql("ALTER TABLE JDFTICKET DROP CONSTRAINT REFUSED_CHANGE");
    }

private:
    bool m_bRefusing;
};

std::string MessageIsNot(const wchar_t* message)
{
    return "STATUSMSG <> '" + StringUtils::UTF8FromUni(message) + "'";
}
} // namespace

// The job database does not take why a submission failed, though it takes
// other changes: the entry is not ended on a guess. The close check submits
// it again, and it ends as its failure says once that is written.
TEST_F(TicketChains, ASubmissionWhoseFailureCouldNotBeWrittenIsSubmittedAgainNotAborted)
{
    const struct
    {
        const char* name;
        const wchar_t* failure;
        bool refusedImport;
        int end; // the entry's state once its failure is written
    } cases[] = {
        {"its print server is away", TicketTask::SERVER_OFFLINE, false, 6},
        {"the printer refuses its job", TicketTask::LOAD_FAILED, true, 8},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_pMonitor->SetConnected(c.refusedImport);
        if (c.refusedImport)
            m_machine->RefuseImports();
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        CLogCapture log(3);
        CRowChangesRefused failures(MessageIsNot(c.failure));
        ASSERT_TRUE(failures.Refusing());
        Submit(id);
        const bool unwritten = WaitUntil([&] {
            return log.Contains(L"the failure of the submission of queue entry " + id + L" could not be written") ||
                   Row(id).m_state == 8;
        });
        ASSERT_TRUE(failures.Take());
        ASSERT_TRUE(unwritten);
        EXPECT_NE(Row(id).m_state, 8) << "ended on a guess";

        ASSERT_TRUE(WaitUntil([&] { return Row(id).m_statusMessage == c.failure; }, 20s));
        EXPECT_EQ(Row(id).m_state, c.end);
        if (c.refusedImport)
            continue;
        // Still the printer's: it is imported once its server is back.
        m_pMonitor->SetConnected(true);
        EXPECT_TRUE(m_controller.SendJobsAhead(1));
        ASSERT_TRUE(WaitForImports(id, 1));
        EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    }
}

// A printer that could not be reached during the import refused nothing:
// the entry waits for it, as one submitted while it is away. Its server
// still seems logged in, so the close check tries it again at its pace,
// not the controller at once, and it is imported once the printer answers.
TEST_F(TicketChains, AnEntryWhoseImportCouldNotReachThePrinterWaitsForItNotAborted)
{
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    m_machine->SetReachable(false);
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return Row(id).m_statusMessage == TicketTask::SERVER_OFFLINE; }, 20s))
        << Row(id).m_statusMessage;
    EXPECT_EQ(Row(id).m_state, 6);
    ASSERT_TRUE(WaitUntil(
        [&] { return log.Contains(L"queue entry " + id + L" waits for a print server that is logged in"); }));
    EXPECT_LE(m_machine->LoadCalls(), 3u) << "tried again at once, over and over";

    m_machine->SetReachable(true);
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
}

// An entry an earlier run left failed but not yet Aborted, whose Aborted
// state the job database does not take: it is neither said to have ended
// nor signalled, and the next start ends it.
TEST_F(TicketChains, AFailedEntryWhoseAbortCouldNotBeWrittenIsNotToldItEnded)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    std::wstring id = AddSubscribedEntry(UrlOf(subscriber, "/signals"));
    Tickets()->SetJDFState(id, 6);
    Tickets()->UpdateTicketStatusMsg(id, TicketTask::LOAD_FAILED);
    Tickets()->Update_JDFSendStatus(id, 1);
    CLogCapture log(3);
    CRowChangesRefused aborts("STATE <> 8");
    ASSERT_TRUE(aborts.Refusing());
    ASSERT_NO_FATAL_FAILURE(Start());
    const bool tried = WaitUntil([&] { return log.Contains(L"queue entry " + id + L" could not be set Aborted"); });
    // The task that tried has ended with the runner.
    Stop();
    ASSERT_TRUE(aborts.Take());
    ASSERT_TRUE(tried);
    EXPECT_FALSE(log.Contains(L"queue entry " + id + L" ends Aborted"));
    EXPECT_TRUE(subscriber.Requests().empty());

    bool told = false;
    ASSERT_NO_FATAL_FAILURE(
        RunALaterController([&] { told = WaitUntil([&] { return !subscriber.Requests().empty(); }); }));
    ASSERT_TRUE(told);
    EXPECT_EQ(Row(id).m_state, 8);
    const std::string body = RawRequestBody(subscriber.Requests()[0]);
    EXPECT_NE(body.find("Status=\"Aborted\""), std::string::npos) << body;
    EXPECT_NE(body.find("Failed to create Job On TolsaQZ"), std::string::npos) << body;
}

// The print server logs in while the submission that found it away is
// still ending: the login finds nothing waiting, the entry goes on at once.
TEST_F(TicketChains, ASubmissionThatMissedALoginDuringItsTaskGoesOnAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    m_pMonitor->SetConnected(false);
    m_pMonitor->OnceRefused([this] {
        m_pMonitor->SetConnected(true);
        EXPECT_TRUE(m_controller.SendJobsAhead(1));
    });
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    CLogCapture log(3);
    Submit(id);

    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_TRUE(WaitUntil([&] { return Row(id).m_state == 1; }));
    EXPECT_FALSE(log.Contains(L"queue entry " + id + L" waits for print server"));
    EXPECT_TRUE(log.Contains(L"print server 1 logged in, 0 queue entries waiting for a server go on"));
}

// The front end aborts the entry while its submission finds the print
// server away: the abort's end stays, told and returned once, with no
// failure noted.
TEST_F(TicketChains, AnEntryAbortedWhileItsSubmissionFindsTheServerAwayEndsAsTheAbortSays)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    ASSERT_NO_FATAL_FAILURE(Start());
    m_pMonitor->SetConnected(false);
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    SetReturnUrl(id, UrlOf(receiver, "/return"));
    AddSubscription(UrlOf(subscriber, "/signals"), id, L"Sender1",
                    L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\"/>");
    m_pMonitor->OnceRefused([this, id] {
        Tickets()->SetJDFState(id, 8); // as the AbortQueueEntry processor does
        std::wstring argument = id;
        m_controller.AbortTicket(argument);
    });
    Submit(id);

    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1 && ReturnDue(id, 0); }));
    const TicketTableRecord row = Row(id);
    EXPECT_EQ(row.m_state, 8);
    EXPECT_EQ(row.m_statusMessage, L"Waiting");
    std::string jdf;
    JDF::JDFParser parser;
    EXPECT_EQ(ReturnParams(receiver.Requests()[0], jdf, parser).GetAttribute(L"Aborted"), L"DP1");
    EXPECT_EQ(jdf.find("Ticket Controller"), std::string::npos) << "no failure is noted";
    ASSERT_TRUE(WaitUntil([&] { return !subscriber.Requests().empty(); }));
    EXPECT_FALSE(WaitUntil([&] { return subscriber.Requests().size() > 1; }, 500ms));
    EXPECT_NE(RawRequestBody(subscriber.Requests()[0]).find("Status=\"Aborted\""), std::string::npos);
}

// A submission waiting for its print server waits with the new ticket,
// processed.
TEST_F(TicketChains, AResubmissionWhileTheEntryWaitsForItsPrintServerIsProcessedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    m_pMonitor->SetConnected(false);
    const std::wstring id = AddEntry(DigitalPrintingTicket(L"OLD"));
    const std::wstring waits = L"queue entry " + id + L" waits for print server";
    {
        CLogCapture log(3);
        Submit(id);
        ASSERT_TRUE(WaitUntil([&] { return log.Contains(waits); }));
    }
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Resubmit(m_controller, id, DigitalPrintingTicket(L"NEW")));
    // Processed again, its submission waits for the print server again.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(waits); }));
    EXPECT_EQ(StepCallsOf(id), 2u);
    EXPECT_EQ(Row(id).m_jdfSendStatus, 1);

    m_pMonitor->SetConnected(true);
    EXPECT_TRUE(m_controller.SendJobsAhead(1));
    ASSERT_TRUE(WaitForImports(id, 1));
    EXPECT_NE(Row(id).m_jdf.find(L"ID=\"NEW\""), std::wstring::npos);
    EXPECT_TRUE(StaysUnimported(L"none"));
    EXPECT_EQ(m_machine->ImportCount(id), 1u);
}

// Whatever failed, the entry ends Aborted with the reason in its JDF and
// is returned as any aborted entry.
class FailedEntries : public TicketChains
{
protected:
    void SetUp() override
    {
        TicketChains::SetUp();
        ASSERT_TRUE(m_receiver.Ready());
    }

    // Submits an entry of the ticket whose return goes to the receiver and
    // checks that it comes back Aborted for the reason, naming the node; one
    // whose content is to be fetched reaches the printer first.
    void ExpectReturnedAborted(const std::wstring& jdf, const std::wstring& reason, const std::wstring& node,
                               bool contentToFetch = false)
    {
        const std::wstring id = AddEntry(jdf);
        SetReturnUrl(id, UrlOf(m_receiver, "/return"));
        if (contentToFetch)
            AddContent(id, L"/cache/a.pdf", L"R1", 0, L"nothing-here");
        const size_t returnsBefore = m_receiver.Requests().size();
        Submit(id);
        ASSERT_TRUE(WaitUntil([&] { return m_receiver.Requests().size() == returnsBefore + 1 && ReturnDue(id, 0); }));

        const TicketTableRecord row = Row(id);
        EXPECT_EQ(row.m_state, 8);
        EXPECT_EQ(row.m_statusMessage, reason);
        std::string returnedJdf;
        JDF::JDFParser parser;
        const JDF::KElement params = ReturnParams(m_receiver.Requests().back(), returnedJdf, parser);
        EXPECT_EQ(params.GetAttribute(L"Aborted"), node);
        JDF::JDFParser returned;
        ASSERT_TRUE(returned.StringParse(returnedJdf));
        const JDF::KElement root = returned.GetDocument().GetRoot();
        EXPECT_EQ(root.GetAttribute(L"Status"), L"Aborted");
        JDF::KElement notification;
        for (const JDF::KElement& audit : root.GetElement(L"AuditPool").GetChildElementVector(L"Notification"))
            if (audit.GetAttribute(L"AgentName") == L"Ticket Controller")
                notification = audit;
        ASSERT_FALSE(notification.isNull());
        EXPECT_EQ(notification.GetAttribute(L"Class"), L"Error");
        EXPECT_EQ(notification.GetElement(L"Comment").GetText(), L"Aborted: " + reason);
        EXPECT_EQ(m_machine->ImportCount(id), contentToFetch ? 1u : 0u);
    }

    CRecordingServer m_receiver{OK_REPLY};
};

TEST_F(FailedEntries, ARefusedContentDownload)
{
    ASSERT_NO_FATAL_FAILURE(Start({"zero", "denied", "zero"}));
    ExpectReturnedAborted(DigitalPrintingTicket(), L"Preflighting Failed", L"DP1");
}

TEST_F(FailedEntries, NoDigitalPrintingNodeARefusedImportAndAFailedDownload)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ExpectReturnedAborted(L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"P1\" Type=\"Product\" "
                          L"JobID=\"J1\" Status=\"Waiting\" Version=\"1.3\"/>",
                          L"The JDF has no DigitalPrinting node the printer can print", L"P1");
    ExpectReturnedAborted(DigitalPrintingTicket(), L"Failed to Download Content for Job", L"DP1", true);
    m_machine->RefuseImports();
    ExpectReturnedAborted(DigitalPrintingTicket(), L"Failed to create Job On TolsaQZ", L"DP1");
}

// Returns that fail, retried after a first pause of a second.
class FailedReturns : public TicketChains
{
protected:
    void SetUp() override
    {
        TicketChains::SetUp();
        ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 1);
    }
    void TearDown() override
    {
        ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 30);
        ConfigStore::SetIntAttribute("Controller/ReturnRetryGiveUpSeconds", 86400);
        TicketChains::TearDown();
    }

};

TEST_F(FailedReturns, AFailedReturnIsTriedAgainUntilItIsMadeOnce)
{
    CRecordingServer receiver(DOWN_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring id = PrintedEntry(receiver);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() >= 3; }, 20s)) << "the close and two retries";
    EXPECT_TRUE(ReturnDue(id, -2));

    receiver.SetReply(OK_REPLY);
    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(id, 0); }, 20s));
    const std::vector<std::string> requests = receiver.Requests();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(receiver.Requests().size(), requests.size()) << "nothing after the return that was made";
    // Every try sends the JDF the close stored: closed once.
    std::string first;
    std::string last;
    JDF::JDFParser parser;
    ReturnParams(requests.front(), first, parser);
    ReturnParams(requests.back(), last, parser);
    EXPECT_EQ(first, last);
    EXPECT_EQ(Row(id).m_state, 7);
}

// The job database goes away while the return is on its way: the return
// that went out is marked made once the database answers, and never made
// again.
TEST_F(FailedReturns, AReturnMadeWhileTheDatabaseWasAwayIsMarkedOnceItIsBackAndNeverMadeAgain)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    receiver.Hold();
    const std::wstring id = PrintedEntry(receiver);
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1; }));
    ASSERT_TRUE(TestDatabase::Stop());
    receiver.Release();
    // The close has ended: the entry is kept for its mark, or forgotten.
    const bool closed = WaitUntil([&] {
        return log.Contains(L"the return of queue entry " + id + L" was made, its mark could not be written yet")
               || log.Contains(L"queue entry " + id + L" forgotten");
    });
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(closed);

    // Marked 0 only after a return that went out: a second one, if made,
    // was sent before the mark, and nothing closes the entry after it.
    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(id, 0); }, 20s));
    EXPECT_EQ(receiver.Requests().size(), 1u) << "returned once";
    EXPECT_EQ(Row(id).m_state, 7);
}

// The job database is away when a retry comes: the retry cannot read the
// entry's mark, and the return is tried again once the database answers.
TEST_F(FailedReturns, ARetryThatCouldNotReadTheMarkIsTriedAgainOnceTheDatabaseIsBack)
{
    CRecordingServer receiver(DOWN_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring id = PrintedEntry(receiver);
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1 && ReturnDue(id, -2); }));
    ASSERT_TRUE(TestDatabase::Stop());
    const bool missed = WaitUntil([&] { return log.Contains(L"return retry for queue entry " + id + L" makes no task"); });
    receiver.SetReply(OK_REPLY);
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(missed);

    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(id, 0); }, 20s));
    EXPECT_EQ(receiver.Requests().size(), 2u);
}

// The job database goes away while a retry's POST is on its way, and the
// POST fails: the retry cannot read the row after it, and the return is
// tried again once the database answers.
TEST_F(FailedReturns, ARetryThatFailedWhileTheDatabaseWasAwayIsTriedAgain)
{
    CRecordingServer receiver(DOWN_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring id = PrintedEntry(receiver, -2);
    receiver.Hold();
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Requests().size() == 1; }));
    ASSERT_TRUE(TestDatabase::Stop());
    receiver.Release();
    const bool failed = WaitUntil([&] { return log.Contains(L"queue entry " + id + L" forgotten"); });
    receiver.SetReply(OK_REPLY);
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(failed);

    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(id, 0); }, 20s));
    EXPECT_EQ(receiver.Requests().size(), 2u);
}

TEST_F(FailedReturns, AReturnFailingLongerThanTheGiveUpAgeIsGivenUpAndStaysFailed)
{
    ConfigStore::SetIntAttribute("Controller/ReturnRetryGiveUpSeconds", 2);
    CRecordingServer receiver(DOWN_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring id = PrintedEntry(receiver);
    CLogCapture log(0);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"the return of queue entry " + id + L" has failed for too long"); },
                          20s));
    const size_t tries = receiver.Requests().size();
    EXPECT_GE(tries, 2u);
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(receiver.Requests().size(), tries) << "no try after it was given up";
    EXPECT_TRUE(ReturnDue(id, -2));
}

TEST_F(FailedReturns, AReturnThatFailedInAnEarlierRunIsTriedAgainUnlessItIsTooOld)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring recent = PrintedEntry(receiver, -2);
    const std::wstring old = PrintedEntry(receiver, -2);
    Tickets()->UpdateLastUpdateTime(old, TimeStamp(2001, 1, 1, 12, 0, 0));
    CLogCapture log(0);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(log.Contains(L"the return of queue entry " + old + L" has failed for too long"));
    ASSERT_TRUE(WaitUntil([&] { return ReturnDue(recent, 0); }, 20s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(receiver.Requests().size(), 1u);
    EXPECT_TRUE(ReturnDue(old, -2));
}

TEST_F(TicketChains, AFailedPreflightIsSignalledToTheEntrysSubscribers)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    ASSERT_NO_FATAL_FAILURE(Start({"denied"}));
    const std::wstring id = AddSubscribedEntry(UrlOf(subscriber, "/signals"));
    Submit(id);
    ASSERT_TRUE(WaitUntil([&] { return !subscriber.Requests().empty(); }));
    EXPECT_NE(RawRequestBody(subscriber.Requests()[0]).find("Preflighting Failed"), std::string::npos);
    EXPECT_TRUE(StaysUnimported(id));
}

// The job database goes away as a failed entry has ended Aborted, before
// its subscribers are told: the close check tells them once it answers.
TEST_F(TicketChains, AFailureSignalThatCouldNotReadTheEntryIsSentOnceTheDatabaseIsBack)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    ASSERT_NO_FATAL_FAILURE(Start({"denied"}));
    const std::wstring id = AddSubscribedEntry(UrlOf(subscriber, "/signals"));
    CLogCapture log(3);
    std::atomic<bool> stopped{false};
    log.OnceLogged(L"queue entry " + id + L" ends Aborted", [&] { stopped = TestDatabase::Stop(); });
    Submit(id);
    const bool unsent = WaitUntil([&] { return log.Contains(L"queue entry " + id + L" could not be read"); });
    const bool untold = subscriber.Requests().empty();
    ASSERT_TRUE(TestDatabase::Start());
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(unsent);
    EXPECT_TRUE(untold);

    ASSERT_TRUE(WaitUntil([&] { return !subscriber.Requests().empty(); }, 20s));
    const std::string body = RawRequestBody(subscriber.Requests()[0]);
    EXPECT_NE(body.find("Preflighting Failed"), std::string::npos);
    EXPECT_NE(body.find("Status=\"Aborted\""), std::string::npos);
}

TEST_F(TicketChains, AResourceCommandReachesEveryConnectedPrintServer)
{
    auto second = std::make_shared<CTaskMachine>();
    m_hub.AddMonitor(2)->SetMachine(second);
    CTestServerMonitor* offline = m_hub.AddMonitor(3);
    offline->SetMachine(std::make_shared<CTaskMachine>());
    offline->SetConnected(false);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring command = L"<Command xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"C1\" Type=\"Resource\">"
                           L"<ResourceCmdParams UpdateMethod=\"Complete\"><Media ID=\"M1\"/></ResourceCmdParams></Command>";
    m_controller.ModifyResource(command);
    ASSERT_TRUE(WaitUntil([&] { return m_machine->Resources().size() == 1 && second->Resources().size() == 1; }));
    EXPECT_TRUE(second->Resources()[0].bReplaceAll);
}

namespace
{
// The queue entries whose processing ran a step, in call order.
std::vector<std::wstring> ProcessedEntries()
{
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    return g_stepEntries;
}

size_t Count(const std::vector<std::wstring>& ids, const std::wstring& id)
{
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
}
} // namespace

// Entries an earlier run left, each as its row (and the printer) shows
// where it stood: the start carries each on once from there.
TEST_F(TicketChains, AStartCarriesOnOnceEachEntryAnEarlierRunLeftUnfinished)
{
    const std::wstring offline = L"Tolsa QZ server is offline or connectivity Broken";
    const struct
    {
        const char* name;
        int state;
        int status;
        std::wstring message;
        int sendStatus; // -1: never processed
        bool imported;  // the printer has it
        size_t imports;
        bool processed;
    } cases[] = {
        {"waiting, its processing not begun", 2, 1, L"Waiting", -1, false, 1, true},
        {"waiting in its processing", 2, 1, L"Waiting", 2, false, 1, true},
        {"processed, not yet imported", 2, 1, L"Waiting", 1, false, 1, false},
        {"processed and imported, its state not yet written", 2, 1, L"Waiting", 1, true, 1, false},
        {"waiting for an offline printer", 6, 1, offline, 1, false, 1, false},
        {"on the printer", 1, 2, L"Printing", 1, true, 1, false},
        {"failed preflight", 0, 1, L"Preflighting Failed", 1, false, 0, false},
        {"failed import", 6, 1, L"Failed to create Job On TolsaQZ", 1, false, 0, false},
        {"held, processed", 3, 10, L"Held", 1, false, 0, false},
        {"held, not processed", 3, 10, L"Held", 2, false, 0, false},
        {"finished", 7, 11, L"Completed", 0, true, 1, false},
        {"resubmitted in its processing", 2, 1, L"Waiting", 3, false, 1, true},
        {"its ticket taken for the printer", 2, 1, L"Waiting", 4, false, 1, false},
    };
    std::vector<std::wstring> ids;
    for (const auto& left : cases)
    {
        std::wstring id = AddEntry(DigitalPrintingTicket(), left.state);
        Tickets()->UpdateTicketStatus(id, left.status);
        Tickets()->UpdateTicketStatusMsg(id, left.message);
        if (left.sendStatus >= 0)
            Tickets()->Update_JDFSendStatus(id, left.sendStatus);
        if (left.imported)
            m_machine->LoadJob(new CTaskDeviceJob(STaskConversion(), L""), id);
        ids.push_back(id);
    }
    ASSERT_NO_FATAL_FAILURE(Start({"zero"}));
    ASSERT_TRUE(WaitUntil([&] { return m_machine->Imports().size() >= 3 + 6; }));
    std::this_thread::sleep_for(300ms);
    const std::vector<std::wstring> processed = ProcessedEntries();
    for (size_t at = 0; at < ids.size(); ++at)
    {
        SCOPED_TRACE(cases[at].name);
        EXPECT_EQ(m_machine->ImportCount(ids[at]), cases[at].imports);
        EXPECT_EQ(Count(processed, ids[at]), cases[at].processed ? 1u : 0u);
    }
    // Failed ones end Aborted, to be returned.
    for (const std::wstring& failed : {ids[6], ids[7]})
        EXPECT_TRUE(WaitUntil([&] { return Row(failed).m_state == 8; })) << Row(failed).m_statusMessage;

    // Held entries stay held; each resume carries its entry on once.
    for (size_t at = 0; at < ids.size(); ++at)
    {
        if (cases[at].state != 3)
            continue;
        Tickets()->SetJDFState(ids[at], 2); // as the ResumeQueueEntry processor does
        m_controller.ResumeTicket(ids[at]);
        EXPECT_TRUE(WaitForImports(ids[at], 1)) << cases[at].name;
    }
    std::this_thread::sleep_for(200ms);
    const std::wstring& heldProcessed = ids[8];
    const std::wstring& heldUnprocessed = ids[9];
    EXPECT_EQ(m_machine->ImportCount(heldProcessed), 1u);
    EXPECT_EQ(m_machine->ImportCount(heldUnprocessed), 1u);
    EXPECT_EQ(Count(ProcessedEntries(), heldProcessed), 0u) << "processed by the earlier run";
    EXPECT_EQ(Count(ProcessedEntries(), heldUnprocessed), 1u);
}

// RemoveQueueEntry marks the entry Removed before the controller removes
// it; a stop or crash in between, or in the middle of the removal, leaves
// the rest to the next start.
TEST_F(TicketChains, AStartFinishesEachRemovalAnEarlierRunCutShort)
{
    CScratchFolder folders;
    const fs::path downloads = folders.Path() / "downloads";
    ConfigStore::SetStringAttribute("DownloadPath/Path", downloads.wstring());
    // Removed, nothing of it gone yet; one whose content went already; and
    // a finished one whose return had failed.
    const std::wstring whole = AddEntry(DigitalPrintingTicket(), 4);
    const std::wstring partly = AddEntry(DigitalPrintingTicket(), 4);
    std::wstring returnFailed = AddEntry(DigitalPrintingTicket(), 4);
    ASSERT_TRUE(Tickets()->Update_JDFSendStatus(returnFailed, TicketTask::Send_ReturnFailed));
    const fs::path file = downloads / whole / "page.pdf";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "content";
    AddContent(whole, file.wstring(), L"R1", 1);
    AddSubscription(L"http://127.0.0.1:9/", whole, L"Sender1", L"<Query/>");
    const std::wstring waiting = AddEntry(DigitalPrintingTicket(), 3);
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());

    for (const std::wstring& id : {whole, partly, returnFailed})
    {
        TicketTableRecord row;
        EXPECT_TRUE(WaitUntil([&] { return Tickets()->ReadTicketRecord(id, &row) == ERowRead::Missing; })) << id;
        EXPECT_TRUE(log.Contains(L"queue entry " + id + L", whose removal an earlier run left unfinished, is removed"));
        EXPECT_EQ(m_machine->ImportCount(id), 0u);
    }
    std::vector<ContentTableRecord> content;
    EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(whole, content));
    EXPECT_TRUE(content.empty());
    std::vector<StatusSubTableRecord> subscriptions;
    CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->GetRecords(whole, L"", L"", L"", false,
                                                                              subscriptions);
    EXPECT_TRUE(subscriptions.empty());
    EXPECT_FALSE(fs::exists(downloads / whole));
    EXPECT_EQ(Row(waiting).m_state, 3) << "an entry not removed stays";
    ConfigStore::SetStringAttribute("DownloadPath/Path", L"");
}

TEST_F(TicketChains, ADownloadLeftUnfinishedIsMadeAgainAtTheStart)
{
    CScratchFolder cache;
    CLoopbackHttpFileServer http;
    http.Add("/a.pdf", "content");
    std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
    Tickets()->UpdateTicketStatus(id, 5); // the printer waits for the content
    Tickets()->Update_JDFSendStatus(id, 1);
    const fs::path target = cache.Path() / "run-1.pdf";
    AddContent(id, target.wstring(), L"R1", 0, JDF::WString(http.Url("/a.pdf").c_str()));
    m_machine->LoadJob(new CTaskDeviceJob(STaskConversion(), L""), id);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(target) && !m_machine->Progress().empty(); }));
    EXPECT_EQ(m_machine->Progress().back().percent, 100);
    EXPECT_EQ(m_machine->ImportCount(id), 1u) << "not imported again";
}

// One the printer holds gets only the printer's resume.
TEST_F(TicketChains, AnEntryTheEarlierRunLeftHeldOnThePrinterGetsThePrintersResume)
{
    const std::wstring heldOnPrinter = AddEntry(DigitalPrintingTicket(), 3);
    Tickets()->UpdateTicketStatus(heldOnPrinter, 4);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring id = heldOnPrinter;
    Tickets()->SetJDFState(id, 2);
    m_controller.ResumeTicket(id);
    EXPECT_TRUE(WaitUntil([&] {
        return m_machine->Commands() == std::vector<std::wstring>{L"ResumeJob " + heldOnPrinter};
    }));
    EXPECT_TRUE(StaysUnimported(heldOnPrinter));
}

namespace
{
// The SQL statements of the second close check the log shows, each up to
// the first statement of the next check (the read of the entries whose
// processing is under way opens every check).
std::vector<std::wstring> StatementsOfOneCloseCheck(const CLogCapture& log)
{
    const std::wstring opening = L"`JDFSENDSTATUS` = ? ) -- 1=2";
    std::vector<std::wstring> checks[3];
    int seen = -1;
    for (const std::wstring& line : log.Messages())
    {
        const bool statement = line.rfind(L"SELECT ", 0) == 0 || line.rfind(L"UPDATE ", 0) == 0
                               || line.rfind(L"INSERT ", 0) == 0 || line.rfind(L"DELETE ", 0) == 0;
        if (statement && line.find(opening) != std::wstring::npos)
            ++seen;
        if (statement && seen >= 0 && seen < 3)
            checks[seen].push_back(line);
    }
    return seen >= 2 ? checks[1] : std::vector<std::wstring>{};
}
} // namespace

TEST_F(TicketChains, TheCloseCheckRunsAsManyStatementsForManyEntriesOnThePrinterAsForOne)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto onThePrinter = [] {
        std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
        Tickets()->UpdateTicketStatus(id, 1);
        Tickets()->Update_JDFSendStatus(id, 4);
        return id;
    };
    const auto oneCheck = [] {
        std::vector<std::wstring> statements;
        CLogCapture log(5);
        EXPECT_TRUE(WaitUntil([&] { return !(statements = StatementsOfOneCloseCheck(log)).empty(); }, 10s));
        return statements;
    };
    std::vector<std::wstring> entries{onThePrinter()};
    const std::vector<std::wstring> few = oneCheck();
    for (int i = 0; i < 40; ++i)
        entries.push_back(onThePrinter());
    const std::vector<std::wstring> many = oneCheck();
    EXPECT_FALSE(few.empty());
    EXPECT_EQ(many.size(), few.size()) << StringUtils::UTF8FromUni(many.empty() ? L"" : many.back());
    // Each still on the printer and due for its return.
    for (const std::wstring& id : entries)
        EXPECT_TRUE(ReturnDue(id, 4) && Row(id).m_state == 1);
}
