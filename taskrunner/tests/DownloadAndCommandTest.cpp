#include "ConfigStore.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"
#include "LoopbackHttpFileServer.h"
#include "ScratchFolder.h"
#include "TicketCommandTasks.h"
#include "TicketContentDownloadTask.h"
#include "TicketTaskFixture.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

// Content sources on loopback: an HTTP server, an FTP server over a folder,
// and local files below a configured root; the cache in a folder of the
// test's own.
class DownloadTask : public CTicketTaskFixture
{
protected:
    void SetUp() override
    {
        CTicketTaskFixture::SetUp();
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::create_directories(Sources());
        ConfigStore::SetStringAttribute("Content/LocalSourceRoots", Sources().wstring());
        m_http.Add("/a.pdf", "first file");
        m_http.Add("/b.pdf", "missing", 404);
        m_http.Add("/c.pdf", "third file");
    }
    void TearDown() override
    {
        ConfigStore::SetStringAttribute("Content/LocalSourceRoots", L"");
        CTicketTaskFixture::TearDown();
    }

    fs::path Sources() const { return m_scratch.Path() / "sources"; }
    fs::path Cache(const std::wstring& id) const { return m_scratch.Path() / "cache" / id; }
    std::wstring Http(const std::string& path) const { return JDF::WString(m_http.Url(path).c_str()); }

    int Download(const std::wstring& id)
    {
        CTicketContentDownloadTask task(id);
        EXPECT_TRUE(task.Init(m_pMonitor));
        task.Execute(nullptr);
        return task.GetStatus();
    }

    CScratchFolder m_scratch;
    CLoopbackHttpFileServer m_http;
};

TEST_F(DownloadTask, OutcomesAndWhatThePrinterIsTold)
{
    const std::wstring offline = L"Tolsa QZ server is offline or connectivity Broken";
    const std::wstring failed = L"Failed to Download Content for Job";
    WriteFile(Sources() / "inside.pdf", "local file");
    WriteFile(m_scratch.Path() / "outside" / "secret.pdf", "not to be read");
    fs::create_directories(Sources() / "sub");
    fs::create_directory_symlink(m_scratch.Path() / "outside", Sources() / "link");

    struct SSource
    {
        std::wstring url;
        std::wstring cacheName;
    };
    struct SCase
    {
        const char* name;
        std::vector<SSource> sources;
        bool connected;
        int status;
        int state;
        std::wstring message;
        std::vector<std::pair<std::wstring, std::string>> fetched; // cache name, content
        int failedRow;                                              // -1 for none
    };
    const std::wstring sources = Sources().wstring();
    const std::wstring outside = (m_scratch.Path() / "outside" / "secret.pdf").wstring();
    const SCase cases[] = {
        {"second of three fails",
         {{Http("/a.pdf"), L"a.pdf"}, {Http("/b.pdf"), L"b.pdf"}, {Http("/c.pdf"), L"c.pdf"}},
         true, 15, 8, failed, {{L"a.pdf", "first file"}}, 1},
        {"no rows", {}, true, 2, 1, L"Waiting", {}, -1},
        {"no known scheme", {{L"nothing-here", L"x.pdf"}}, true, 15, 8, failed, {}, 0},
        {"not connected", {{Http("/a.pdf"), L"a.pdf"}}, false, 15, 6, offline, {}, -1},
        {"HTTP under another cache name", {{Http("/c.pdf"), L"run-1.pdf"}}, true, 2, 1, L"Waiting",
         {{L"run-1.pdf", "third file"}}, -1},
        {"file URL below a root", {{L"file://" + sources + L"/inside.pdf", L"run-2.pdf"}}, true, 2, 1, L"Waiting",
         {{L"run-2.pdf", "local file"}}, -1},
        {"file: and file://localhost URLs below a root",
         {{L"file:" + sources + L"/inside.pdf", L"run-3.pdf"},
          {L"file://localhost" + sources + L"/inside.pdf", L"run-4.pdf"}},
         true, 2, 1, L"Waiting", {{L"run-3.pdf", "local file"}, {L"run-4.pdf", "local file"}}, -1},
        {"file URL of another host", {{L"file://otherhost" + sources + L"/inside.pdf", L"s0.pdf"}}, true, 15, 8, failed,
         {}, 0},
        {"path outside the roots", {{outside, L"s1.pdf"}}, true, 15, 8, failed, {}, 0},
        {"../ out of a root", {{sources + L"/sub/../../outside/secret.pdf", L"s2.pdf"}}, true, 15, 8, failed, {}, 0},
        {"symbolic link out of a root", {{sources + L"/link/secret.pdf", L"s3.pdf"}}, true, 15, 8, failed, {}, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto machine = std::make_shared<CTaskMachine>();
        m_pMonitor->SetMachine(machine);
        m_pMonitor->SetConnected(c.connected);
        const std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
        std::vector<std::wstring> paths;
        for (const SSource& source : c.sources)
        {
            paths.push_back((Cache(id) / source.cacheName).wstring());
            AddContent(id, paths.back(), L"R" + std::to_wstring(paths.size()), 0, source.url);
        }
        CLogCapture log;

        EXPECT_EQ(Download(id), c.status);
        const TicketTableRecord row = Row(id);
        EXPECT_EQ(row.m_state, c.state);
        EXPECT_EQ(row.m_statusMessage, c.message);
        EXPECT_EQ(log.Contains(L"Execution of Ticket Content download Task has been Going on"), c.connected);

        // Every fetched file is at its CACFILEPATH and was reported
        // complete once; nothing else is in the cache.
        std::vector<CTaskMachine::SProgress> expected;
        for (const auto& file : c.fetched)
        {
            const fs::path path = Cache(id) / file.first;
            EXPECT_EQ(ReadFile(path), file.second) << path;
            expected.push_back({id, 100, path.wstring()});
        }
        if (c.failedRow >= 0)
            expected.push_back({id, -1, paths[c.failedRow]});
        const auto progress = machine->Progress();
        ASSERT_EQ(progress.size(), expected.size());
        for (size_t report = 0; report < expected.size(); ++report)
        {
            EXPECT_EQ(progress[report].percent, expected[report].percent);
            EXPECT_EQ(progress[report].path, expected[report].path);
        }
        size_t cached = 0;
        if (fs::exists(Cache(id)))
            cached = std::distance(fs::directory_iterator(Cache(id)), fs::directory_iterator());
        EXPECT_EQ(cached, c.fetched.size());
    }
    const auto targets = m_http.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/a.pdf"), 1) << "the offline case fetches nothing";
}

TEST_F(DownloadTask, AJobThePrinterPrintsOnceItsFilesAreThereStaysCompleted)
{
    // The printer prints the job as soon as it is told its last file is
    // downloaded, and the finished event is handled before the task ends.
    auto machine = std::make_shared<CTaskMachine>();
    m_pMonitor->SetMachine(machine);
    const std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
    AddContent(id, (Cache(id) / "a.pdf").wstring(), L"R1", 0, Http("/a.pdf"));
    machine->WhileHandedOver(
        [](const std::wstring& entry) { Tickets()->SetJDFState(entry, TicketTask::State_Completed); });

    EXPECT_EQ(Download(id), IJDFCTask::Status_Submitted);
    EXPECT_EQ(Row(id).m_state, TicketTask::State_Completed);
}

TEST_F(DownloadTask, AnFtpSourceIsFetchedToItsCachedFilePath)
{
    WriteFile(m_scratch.Path() / "ftp" / "remote.pdf", "over ftp");
    CLoopbackFtpServer ftp((m_scratch.Path() / "ftp").string());
    ASSERT_GT(ftp.Port(), 0);
    const std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
    const fs::path target = Cache(id) / "run-9.pdf";
    AddContent(id, target.wstring(), L"R1", 0,
               L"ftp://alice:secret@127.0.0.1:" + std::to_wstring(ftp.Port()) + L"/remote.pdf");
    EXPECT_EQ(Download(id), IJDFCTask::Status_Submitted);
    EXPECT_EQ(ReadFile(target), "over ftp");
    EXPECT_FALSE(fs::exists(Cache(id) / "remote.pdf"));
    ASSERT_EQ(m_machine->Progress().size(), 1u);
    EXPECT_EQ(m_machine->Progress()[0].percent, 100);
}

// Every scheme's file lands at its row's CACFILEPATH, whatever name its
// downloader gives it, and a file of the remote name beside it (another
// row's) stays as it was.
TEST_F(DownloadTask, EachSchemeFetchesToTheCachedFilePathAndTouchesNoOtherFile)
{
    WriteFile(Sources() / "page.pdf", "local page");
    WriteFile(m_scratch.Path() / "ftp" / "page.pdf", "ftp page");
    CLoopbackFtpServer ftp((m_scratch.Path() / "ftp").string());
    ASSERT_GT(ftp.Port(), 0);
    m_http.Add("/remote/page.pdf", "http page");
    const std::string soap = "soap://127.0.0.1:" + std::to_string(m_http.Port()) + "/remote/page.pdf";
    const struct
    {
        const char* scheme;
        std::wstring url;
        std::string body;
    } cases[] = {
        {"http", Http("/remote/page.pdf"), "http page"},
        {"ftp", JDF::WString(ftp.Url("", "/page.pdf").c_str()), "ftp page"},
        {"file", L"file://" + (Sources() / "page.pdf").wstring(), "local page"},
        {"path", (Sources() / "page.pdf").wstring(), "local page"},
        {"soap", JDF::WString(soap.c_str()), "http page"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scheme);
        auto machine = std::make_shared<CTaskMachine>();
        m_pMonitor->SetMachine(machine);
        const std::wstring id = AddEntry(DigitalPrintingTicket(), 1);
        WriteFile(Cache(id) / "page.pdf", "another row's file");
        const fs::path target = Cache(id) / "page[1].pdf";
        AddContent(id, target.wstring(), L"R1", 0, c.url);

        EXPECT_EQ(Download(id), IJDFCTask::Status_Submitted);
        EXPECT_EQ(Row(id).m_state, 1);
        EXPECT_EQ(ReadFile(target), c.body);
        EXPECT_EQ(ReadFile(Cache(id) / "page.pdf"), "another row's file");
        EXPECT_EQ(std::distance(fs::directory_iterator(Cache(id)), fs::directory_iterator()), 2);
        const auto progress = machine->Progress();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().percent, 100);
        EXPECT_EQ(progress.back().path, target.wstring());
    }
}

class CommandTask : public CTicketTaskFixture
{
};

TEST_F(CommandTask, EachMakesItsOneMachineCallOrLogsTheMissingMachine)
{
    using Make = std::function<std::unique_ptr<CTicketCommandTask>(const std::wstring&)>;
    struct SCase
    {
        const wchar_t* name;
        Make make;
        const wchar_t* command;
        const wchar_t* entry;
        std::wstring missing; // as logged, the id appended where the line has it
        int missingLevel;
    } cases[] = {
        {L"hold", [](const std::wstring& id) { return std::make_unique<CTicketHoldTask>(id); }, L"HoldJob",
         L"Inside CTicketHoldTask::DoTask() QueueEntryID = ",
         L"Execution of Ticket Hold Task has failed since pMachine is NULL ", 0},
        {L"resume", [](const std::wstring& id) { return std::make_unique<CTicketResumeTask>(id); }, L"ResumeJob",
         L"Inside CTicketResumeTask::DoTask() QueueEntryID = ",
         L"Inside CTicketResumeTask::DoTask() QueueEntryID = . GetMachine returned NULL qe-7", 5},
        {L"suspend", [](const std::wstring& id) { return std::make_unique<CTicketSuspendTask>(id); }, L"SuspendJob",
         L"Inside CTicketSuspendTask::DoTask() QueueEntryID = ",
         L"Inside CTicketSuspendTask::DoTask() QueueEntryID = . GetMachine returned NULL qe-7", 0},
        {L"abort", [](const std::wstring& id) { return std::make_unique<CTicketAbortTask>(id); }, L"AbortJob",
         L"Inside CTicketAbortTask::DoTask() QueueEntryID = ",
         L"Inside CTicketAbortTask::DoTask() QueueEntryID = . GetMachine returned NULL qe-7", 0},
        {L"remove", [](const std::wstring& id) { return std::make_unique<CTicketRemoveTask>(id); }, L"DeleteJob",
         L"Inside CTicketRemoveTask::DoTask() QueueEntryID = ",
         L"Inside CTicketRemoveTask::DoTask() QueueEntryID =  GetMachine returned NULL qe-7", 0},
    };
    const std::wstring id = L"qe-7";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto machine = std::make_shared<CTaskMachine>();
        m_pMonitor->SetMachine(machine);
        {
            CLogCapture log;
            auto task = c.make(id);
            task->Init(m_pMonitor);
            task->Execute(nullptr);
            EXPECT_EQ(task->GetStatus(), IJDFCTask::Status_NotRun);
            EXPECT_EQ(machine->Commands(), std::vector<std::wstring>{std::wstring(c.command) + L" " + id});
            EXPECT_TRUE(log.Contains(c.entry + id));
        }
        m_pMonitor->SetConnected(false);
        for (int level : {0, 5})
        {
            CLogCapture log(level);
            auto task = c.make(id);
            task->Init(m_pMonitor);
            task->Execute(nullptr);
            EXPECT_EQ(task->GetStatus(), IJDFCTask::Status_NotRun);
            EXPECT_EQ(log.Contains(c.missing), level >= c.missingLevel) << "at level " << level;
        }
        EXPECT_EQ(machine->Commands().size(), 1u);
    }
}

TEST_F(CommandTask, ThePrintTaskAsksItsMachineForActionZero)
{
    CTicketPrintTask task(L"qe-3", m_machine);
    task.Execute(nullptr);
    EXPECT_EQ(m_machine->Commands(), std::vector<std::wstring>{L"DoAction0 qe-3"});
    EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_NotRun);
}
