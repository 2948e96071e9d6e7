#include "InitJDFProcessingTask.h"
#include "LogCapture.h"
#include "TicketSubmissionTask.h"
#include "TicketTaskFixture.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

extern std::atomic<int> g_convertersMade;
extern std::mutex g_stepCallsMutex;
extern std::vector<std::string> g_stepCalls;

namespace
{
// The ticket access controller, counting the handles it gives and gets back.
class CCountingAccessController : public IJDFTicketAccessController
{
public:
    explicit CCountingAccessController(IJDFTicketAccessController& real) : m_real(real) {}

    CFrameworkError GetTicketNode(std::wstring id, JDF::JDFDoc& doc, JDF::JDFNode& node, std::wstring extra) override
    {
        return m_real.GetTicketNode(id, doc, node, extra);
    }
    JDFTicketHandle* GetTicketHandle(std::wstring id, std::wstring extra) override
    {
        JDFTicketHandle* handle = m_real.GetTicketHandle(id, extra);
        m_handles += handle != nullptr;
        return handle;
    }
    bool SaveNode(JDFTicketHandle* handle, std::wstring* storedText = nullptr) override
    {
        ++m_saves;
        return m_real.SaveNode(handle, storedText);
    }
    void ReleaseHandle(JDFTicketHandle* handle) override
    {
        ++m_releases;
        m_real.ReleaseHandle(handle);
    }

    int m_handles = 0;
    int m_saves = 0;
    int m_releases = 0;

private:
    IJDFTicketAccessController& m_real;
};
} // namespace

class ProcessingTask : public CTicketTaskFixture
{
protected:
    void SetUp() override
    {
        CTicketTaskFixture::SetUp();
        std::lock_guard<std::mutex> lock(g_stepCallsMutex);
        g_stepCalls.clear();
    }
};

// The row is the ticket controller's to write: the status tells it.
TEST_F(ProcessingTask, AnyRefusalFailsTheTaskAndTheRowStaysAsItStood)
{
    struct SCase
    {
        std::vector<std::string> steps;
        int status;
    } cases[] = {
        {{"zero", "denied", "zero"}, IJDFCTask::Status_Failed},
        {{"zero", "zero", "denied"}, IJDFCTask::Status_Failed},
        {{"minus2"}, IJDFCTask::Status_Processed},
        {{}, IJDFCTask::Status_NotRun},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.steps));
        {
            std::lock_guard<std::mutex> lock(g_stepCallsMutex);
            g_stepCalls.clear();
        }
        const auto sequence = BuildSequence(c.steps);
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        CCountingAccessController access(m_accessController);
        CLogCapture log;
        CInitJDFProcessingTask task(id);
        ASSERT_TRUE(task.Init(nullptr, &access, sequence.get()));
        task.Execute(nullptr);

        EXPECT_EQ(task.GetStatus(), c.status);
        const TicketTableRecord row = Row(id);
        EXPECT_EQ(row.m_state, 2);
        EXPECT_EQ(row.m_statusMessage, L"Waiting");
        EXPECT_EQ(access.m_handles, 1);
        EXPECT_EQ(access.m_saves, 1);
        EXPECT_TRUE(log.Contains(L"Exiting CInitJDFProcessingTask::DoTask"));
        std::lock_guard<std::mutex> lock(g_stepCallsMutex);
        EXPECT_EQ(g_stepCalls.size(), c.steps.size()) << "every step runs, also after a refusal";
    }
}

TEST_F(ProcessingTask, AStopDuringAStepLeavesTheEntryAsItStood)
{
    const auto sequence = BuildSequence({"zero", "stopped", "zero"});
    const std::wstring id = AddEntry(DigitalPrintingTicket());
    const TicketTableRecord before = Row(id);
    CCountingAccessController access(m_accessController);
    CInitJDFProcessingTask task(id);
    ASSERT_TRUE(task.Init(nullptr, &access, sequence.get()));
    task.Execute(nullptr);

    EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_Stopped);
    const TicketTableRecord row = Row(id);
    EXPECT_EQ(row.m_state, before.m_state);
    EXPECT_EQ(row.m_statusMessage, before.m_statusMessage);
    EXPECT_EQ(row.m_jdf, before.m_jdf);
    EXPECT_EQ(access.m_saves, 0);
    EXPECT_EQ(access.m_releases, 1) << "the handle is given back unsaved";
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    EXPECT_EQ(g_stepCalls, (std::vector<std::string>{"zero", "stopped"})) << "no step runs after the stop";
}

TEST_F(ProcessingTask, WithoutATicketNothingRunsAndNoExitLineIsWritten)
{
    const auto sequence = BuildSequence({"zero"});
    CLogCapture log;
    CInitJDFProcessingTask task(L"no-such-entry");
    task.Init(nullptr, &m_accessController, sequence.get());
    task.Execute(nullptr);
    EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_NotRun);
    EXPECT_TRUE(log.Contains(
        L"Error Inside CInitJDFProcessingTask::DoTask, Didn't get save for handle for QID = no-such-entry"));
    EXPECT_FALSE(log.Contains(L"Exiting CInitJDFProcessingTask::DoTask"));
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    EXPECT_TRUE(g_stepCalls.empty());
}

class SubmissionTask : public CTicketTaskFixture
{
protected:
    // Runs a submission task for the entry, processed (or marked as
    // sendStatus says); its status.
    int Submit(std::wstring id, int sendStatus = TicketTask::Send_ToBeReturned)
    {
        Tickets()->Update_JDFSendStatus(id, sendStatus);
        CTicketSubmissionTask task(id);
        EXPECT_TRUE(task.Init(m_pMonitor, &m_accessController));
        task.Execute(nullptr);
        return task.GetStatus();
    }
};

TEST_F(SubmissionTask, OutcomesInTheRowAndTheTaskStatus)
{
    const std::wstring offline = L"Tolsa QZ server is offline or connectivity Broken";
    const std::wstring refused = L"Failed to create Job On TolsaQZ";
    const std::wstring noNode = L"The JDF has no DigitalPrinting node the printer can print";
    const std::wstring product = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"P1\" Type=\"Product\" "
                                 L"Status=\"Waiting\" Version=\"1.3\"/>";
    enum EContent { NoRows, FirstCached, FirstNotCached };
    struct SCase
    {
        const char* name;
        std::wstring jdf;
        EContent content;
        bool connected;
        bool refuse;
        int sendStatus;
        int status;
        int state;
        std::wstring message;
        size_t imports;
        int sendStatusAfter;
    } cases[] = {
        {"not connected", DigitalPrintingTicket(), FirstCached, false, false, 1, 15, 6, offline, 0, 1},
        {"first row cached", DigitalPrintingTicket(), FirstCached, true, false, 1, 2, 1, L"Waiting", 1, 4},
        {"first row not cached", DigitalPrintingTicket(), FirstNotCached, true, false, 1, 13, 1, L"Waiting", 1, 4},
        {"no content rows", DigitalPrintingTicket(), NoRows, true, false, 1, 13, 1, L"Waiting", 1, 4},
        {"carried on after a restart", DigitalPrintingTicket(), FirstCached, true, false, 4, 2, 1, L"Waiting", 1, 4},
        {"import refused", DigitalPrintingTicket(), FirstCached, true, true, 1, 15, 8, refused, 0, 4},
        {"no DigitalPrinting node", product, FirstCached, true, false, 1, 15, 8, noNode, 0, 4},
        // A resubmission's ticket is processed first; one not processed at
        // all is no ticket for the printer either.
        {"resubmitted", DigitalPrintingTicket(), FirstCached, true, false, 3, 14, 2, L"Waiting", 0, 3},
        {"in its processing", DigitalPrintingTicket(), FirstCached, true, false, 2, 14, 2, L"Waiting", 0, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto machine = std::make_shared<CTaskMachine>();
        if (c.refuse)
            machine->RefuseImports();
        m_pMonitor->SetMachine(machine);
        m_pMonitor->SetConnected(c.connected);
        const std::wstring id = AddEntry(c.jdf);
        if (c.content != NoRows)
        {
            AddContent(id, L"/cache/a.pdf", L"R1", c.content == FirstCached ? 1 : 0, L"", L"/cache/a.png");
            AddContent(id, L"/cache/b.pdf", L"R2", c.content == FirstCached ? 0 : 1);
        }
        const int convertersBefore = g_convertersMade;
        CLogCapture log;

        EXPECT_EQ(Submit(id, c.sendStatus), c.status);
        const TicketTableRecord row = Row(id);
        EXPECT_EQ(row.m_state, c.state);
        EXPECT_EQ(row.m_statusMessage, c.message);
        EXPECT_EQ(row.m_jdfSendStatus, c.sendStatusAfter);
        EXPECT_EQ(machine->Imports().size(), c.imports);
        EXPECT_EQ(g_convertersMade - convertersBefore, c.connected && c.sendStatusAfter == 4 ? 1 : 0);
        EXPECT_EQ(log.Contains(L"Execution of Ticket Submission Task has Completed"), c.connected);
        if (!c.connected)
        {
            EXPECT_TRUE(log.Contains(L"Inside CTicketSubmissionTask::DoTask() QueueEntryID = . GetMachine returned NULL " + id));
        }
        if (c.imports != 1)
            continue;
        const STaskConversion conversion = machine->Imports()[0].conversion;
        EXPECT_EQ(conversion.queueEntryId, id);
        EXPECT_EQ(conversion.senderId, L"Sender1");
        EXPECT_EQ(conversion.bContentCached, c.content == FirstCached);
        EXPECT_EQ(conversion.previewPath, c.content == NoRows ? L"" : L"/cache/a.png");
        using Files = std::vector<std::pair<std::wstring, std::wstring>>;
        EXPECT_EQ(conversion.contentFiles,
                  c.content == NoRows ? Files() : Files({{L"/cache/a.pdf", L"R1"}, {L"/cache/b.pdf", L"R2"}}));
    }
}

TEST_F(SubmissionTask, AnEntryThePrinterEndsWhileTakingItKeepsItsEnd)
{
    // The printer's events for the job are handled before the task marks
    // the entry running: a job printed, aborted or removed at once.
    struct SCase
    {
        const char* name;
        int stateMeanwhile; // -1: no event
        int state;
    } cases[] = {
        {"no event meanwhile", -1, TicketTask::State_Running},
        {"printed at once", TicketTask::State_Completed, TicketTask::State_Completed},
        {"aborted at once", TicketTask::State_Aborted, TicketTask::State_Aborted},
        {"removed meanwhile", TicketTask::State_Removed, TicketTask::State_Removed},
        {"started meanwhile", TicketTask::State_Running, TicketTask::State_Running},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto machine = std::make_shared<CTaskMachine>();
        m_pMonitor->SetMachine(machine);
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        AddContent(id, L"/cache/a.pdf", L"R1", 1);
        if (c.stateMeanwhile != -1)
            machine->WhileHandedOver([&](const std::wstring& entry) { Tickets()->SetJDFState(entry, c.stateMeanwhile); });

        EXPECT_EQ(Submit(id), IJDFCTask::Status_Submitted);
        const TicketTableRecord row = Row(id);
        EXPECT_EQ(row.m_state, c.state);
        EXPECT_EQ(row.m_jdfSendStatus, TicketTask::Send_ToPrinter);
        EXPECT_EQ(machine->ImportCount(id), 1u);
    }
}

TEST_F(SubmissionTask, AnEmptyDeviceIdComesFromTheRow)
{
    struct SCase
    {
        std::wstring converterDeviceId;
        std::wstring deviceId;
    } cases[] = {
        {L"", L"Printer1"},
        {L"FromTicket", L"FromTicket"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(JDF::WString(c.converterDeviceId).GetUTF8String());
        CTaskJobConverter::DeviceId() = c.converterDeviceId;
        auto machine = std::make_shared<CTaskMachine>();
        m_pMonitor->SetMachine(machine);
        const std::wstring id = AddEntry(DigitalPrintingTicket());
        AddContent(id, L"/cache/a.pdf", L"R1", 1);
        EXPECT_EQ(Submit(id), IJDFCTask::Status_Submitted);
        ASSERT_EQ(machine->Imports().size(), 1u);
        EXPECT_FALSE(machine->Imports()[0].conversion.bHeld);
        EXPECT_EQ(machine->Imports()[0].deviceId, c.deviceId);
    }
}

// The printer would print a held job: a hold that came as the task began
// leaves the ticket untaken and the entry held.
TEST_F(SubmissionTask, AHeldEntryIsNotTakenForThePrinter)
{
    const std::wstring id = AddEntry(DigitalPrintingTicket(), TicketTask::State_Held);
    AddContent(id, L"/cache/a.pdf", L"R1", 1);
    EXPECT_EQ(Submit(id), IJDFCTask::Status_NotRun);
    const TicketTableRecord row = Row(id);
    EXPECT_EQ(row.m_state, TicketTask::State_Held);
    EXPECT_EQ(row.m_jdfSendStatus, TicketTask::Send_ToBeReturned);
    EXPECT_EQ(m_machine->ImportCount(id), 0u);
}

// Rows are written as files arrive (a package's parts before fetched
// files): the printer gets the files in the order the run list names them.
TEST_F(SubmissionTask, FilesGoToThePrinterInTheOrderOfTheRunList)
{
    const std::wstring ticket =
        L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"DP1\" Type=\"DigitalPrinting\" JobID=\"J1\" "
        L"Status=\"Waiting\" Version=\"1.3\"><ResourcePool>"
        L"<RunList ID=\"rl\" Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\">"
        L"<RunList Run=\"R0\"><LayoutElement><FileSpec URL=\"http://host/a.pdf\"/></LayoutElement></RunList>"
        L"<RunList Run=\"R1\"><LayoutElement><FileSpec URL=\"cid:b.pdf\"/></LayoutElement></RunList>"
        L"<RunList Run=\"R2\" NPage=\"4\"><LayoutElement><FileSpec URL=\"cid:c.pdf\"/></LayoutElement>"
        L"<RunList Pages=\"0~1\"/><RunList Pages=\"2~3\"/></RunList>"
        L"</RunList></ResourcePool>"
        L"<ResourceLinkPool><RunListLink rRef=\"rl\" Usage=\"Input\"/></ResourceLinkPool></JDF>";
    const std::wstring id = AddEntry(ticket);
    AddContent(id, L"/cache/x.pdf", L"", 1, L"cid:x.pdf", L"/cache/first.png");
    AddContent(id, L"/cache/c.pdf", L"R2", 1, L"cid:c.pdf");
    AddContent(id, L"/cache/b.pdf", L"R1", 1, L"cid:b.pdf");
    AddContent(id, L"/cache/c.pdf", L"R2", 1, L"cid:c.pdf");
    AddContent(id, L"/download/a.pdf", L"R0", 1, L"http://host/a.pdf");

    EXPECT_EQ(Submit(id), IJDFCTask::Status_Submitted);
    ASSERT_EQ(m_machine->Imports().size(), 1u);
    const STaskConversion conversion = m_machine->Imports()[0].conversion;
    using Files = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(conversion.contentFiles, Files({{L"/download/a.pdf", L"R0"},
                                              {L"/cache/b.pdf", L"R1"},
                                              {L"/cache/c.pdf", L"R2"},
                                              {L"/cache/c.pdf", L"R2"},
                                              {L"/cache/x.pdf", L""}}));
    // The first row written still tells how the files were cached.
    EXPECT_EQ(conversion.previewPath, L"/cache/first.png");
}
