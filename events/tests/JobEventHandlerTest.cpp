/*
 * Sends job events through a real dispatcher and checks what its handlers leave in the ticket row,
 * the audits, the signals, the ticket controller's calls and the file of kept events. Each
 * Dispatch starts a new dispatcher on that file and shuts it down again, so two calls on the same
 * path behave like two runs of the process, the second finding what the first could not finish.
 * Tests with a table of cases build fresh collaborators for each case, the others start from the
 * set in the fixture. Several tests prepare a row or a file as an interrupted run would leave it
 * and check that only the missing steps are done. Tests that change folder settings or make the
 * database server read-only put the old state back, because both outlive a single test.
 */
#include "EventTestSupport.h"

#include "JDFTicketAccessController.h"
#include "JobAuditor.h"
#include "JobEventDispatcher.h"
#include "JobEventHandlers.h"
#include "KeptJobEventFile.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace EventTest;

// The pairs cover each printer status from 0 to 12 and the neighbours -1 and 13. A status without
// a counterpart gives 0. The handler tests below expect the same values in STATE: 11 gives 7, 10
// gives 3, and 4 and 12 both give 8.
TEST(QueueEntryStatus, PrinterJobStatusesMapToQueueEntryStatuses)
{
    const std::vector<std::pair<int, int>> cases = {{1, 2}, {3, 2},  {2, 1},  {6, 1},  {4, 8}, {11, 7}, {9, 8},
                                                    {12, 8}, {10, 3}, {0, 0}, {5, 0}, {7, 0}, {8, 0},  {-1, 0}, {13, 0}};
    for (const auto& [deviceJobStatus, queueEntryStatus] : cases)
        EXPECT_EQ(GetQueueEntryStatus(deviceJobStatus), queueEntryStatus) << deviceJobStatus;
}

namespace
{
// A dispatcher's collaborators: the real auditor behind a recording one, a
// recording generator and ticket controller.
struct SHandlerRun
{
    // Dispatches one record of the type and waits until its handler ran.
    void Dispatch(int type, CDeviceJobEventInfo info)
    {
        // The dispatcher lives for this call only, while the collaborators stay in the struct, so
        // their records add up over several calls.
        CJobEventDispatcher dispatcher(keptPath.string());
        dispatcher.Init(&generator, &auditor, &controller);
        // A failed start leaves only this function; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(dispatcher.Startup());
        // The type arrives as a number and is cast, so that a test can also send one no handler
        // knows, such as 9. The pointer is to this function's own copy of the record.
        dispatcher.OnJobEvent(static_cast<IJobEventDispatcher::EVENT_TYPE>(type), &info);
        // The wait is here: results may be read only after the shutdown, or the checks would race
        // with the handler.
        EXPECT_TRUE(dispatcher.Shutdown());
    }

    // Keeps the order of the requests, so a comparison with {"ticket", "return"} also checks that
    // the ticket signal was asked for first.
    std::vector<std::string> RequestKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : generator.Requests())
            kinds.push_back(request.kind);
        return kinds;
    }

    // Members are constructed in this order and each uses earlier ones: keptPath needs folder,
    // realAuditor needs accessController, auditor needs realAuditor. Moving one above what it
    // needs would use an object that does not exist yet.
    CScratchFolder folder;
    std::filesystem::path keptPath = folder.Path() / "KeptJobEvents.xml";
    CJDFTicketAccessController accessController;
    CJobAuditor realAuditor{&accessController};
    CRecordingAuditor auditor{&realAuditor};
    CRecordingGenerator generator;
    CClosingTicketController controller;
};
// The record of a job's end on the printer; ended: it reports what the
// job used.
CDeviceJobEventInfo JobEnd(const std::wstring& id, int status, const wchar_t* text, bool ended)
{
    CDeviceJobEventInfo info;
    info.strQueueEntryID = id;
    info.nDeviceJobStatus = status;
    info.strStatusMsg = text;
    info.bJobEnded = ended;
    return info;
}
} // namespace

// GoogleTest builds a new fixture object for each test, so m_run starts with empty records every
// time.
class JobEventHandlerTest : public EventDatabaseTest
{
protected:
    SHandlerRun m_run;
};

// Sends one event per case to a row stored with status 3 and state 2. In the first case status 11
// arrives with bJobEnded set: STATUS becomes 11, STATE 7, PREVSTATE the old 2, and one audit with
// reason 4 and one ticket signal follow.
TEST_F(JobEventHandlerTest, EachEventTypeUpdatesTheRowAuditsAndSignalsAsItMeans)
{
    enum EEntry
    {
        Stored,
        Empty,
        Unknown
    };
    struct SCase
    {
        const char* name;
        int type;
        int status;
        // Stored sends the id of the new row, Unknown the id 404, which has no row, and Empty no
        // id at all.
        EEntry entry;
        // jobEnded brings audit 4 to a status change and printingProgress audit 3 to a progress
        // event; returnQueueEntry adds a return request after the ticket signal.
        bool jobEnded, printingProgress, returnQueueEntry;
        // The row afterwards: STATUS, STATE, PREVSTATE (stored with 3, 2, NULL).
        std::string rowStatus, state, previousState;
        // Progress of an unknown entry still reaches the auditor with reason 3, although no row is
        // written and no signal asked for.
        std::vector<int> auditReasons;
        std::vector<std::string> requests;
        // A close is handed to the controller even when the entry has no row, so that case expects
        // 1 as well.
        size_t closes;
    };
    // PREVSTATE tells whether the row was written: NULL means untouched. In the case "added"
    // STATUS and STATE end as they began, 3 and 2, and only PREVSTATE 2 and the new message show
    // the write. Status 5 has no queue entry status, so STATE becomes 0 there.
    const std::vector<SCase> cases = {
        {"printed job", 3, 11, Stored, true, false, false, "11", "7", "2", {4}, {"ticket"}, 0},
        {"image printed with a duration", 4, 6, Stored, false, true, false, "6", "1", "2", {3}, {"ticket"}, 0},
        {"image printed without one", 4, 6, Stored, false, false, false, "6", "1", "2", {}, {"ticket"}, 0},
        {"content downloading", 3, 5, Stored, false, false, false, "5", "0", "2", {}, {"ticket"}, 0},
        {"held", 3, 10, Stored, false, false, false, "10", "3", "2", {}, {"ticket"}, 0},
        {"return requested", 3, 11, Stored, false, false, true, "11", "7", "2", {}, {"ticket", "return"}, 0},
        {"added", 0, 3, Stored, false, false, false, "3", "2", "2", {}, {"ticket"}, 0},
        {"accounting", 7, 11, Stored, false, false, false, "11", "7", "2", {1}, {}, 0},
        {"closed", 2, 11, Stored, false, false, false, "11", "7", "2", {}, {}, 1},
        {"attribute change", 5, 11, Stored, false, false, false, "3", "2", "NULL", {}, {}, 0},
        {"error", 6, 4, Stored, false, false, false, "3", "2", "NULL", {}, {}, 0},
        {"unknown type", 9, 11, Stored, false, false, false, "3", "2", "NULL", {}, {}, 0},
        {"status change without a queue entry id", 3, 11, Empty, true, false, false, "3", "2", "NULL", {}, {}, 0},
        {"status change of an unknown entry", 3, 11, Unknown, true, false, false, "3", "2", "NULL", {}, {}, 0},
        {"progress of an unknown entry", 4, 6, Unknown, false, true, false, "3", "2", "NULL", {3}, {}, 0},
        {"print error", 3, 4, Stored, false, false, false, "4", "8", "2", {}, {"ticket"}, 0},
        // An event without a status changes nothing and tells nobody.
        {"status change without a status", 3, -1, Stored, true, false, false, "3", "2", "NULL", {}, {}, 0},
        {"progress without a status", 4, -1, Stored, false, true, false, "3", "2", "NULL", {}, {}, 0},
        {"added without a status", 0, -1, Stored, false, false, false, "3", "2", "NULL", {}, {}, 0},
        {"close of an unknown entry", 2, 11, Unknown, false, false, false, "3", "2", "NULL", {}, {}, 1},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Empties the tables so that no row of the case before can take part in this one.
        ASSERT_TRUE(TestDatabase::ResetTables());
        SHandlerRun fresh;
        const std::wstring id = AddTicket();
        CDeviceJobEventInfo info;
        info.strQueueEntryID = test.entry == Stored ? id : test.entry == Unknown ? L"404" : L"";
        info.nDeviceJobStatus = test.status;
        info.strStatusMsg = L"from the printer";
        info.bJobEnded = test.jobEnded;
        info.bPrintingProgress = test.printingProgress;
        info.bReturnQueueEntry = test.returnQueueEntry;
        info.nGoodAmount = 25; // not carried into the handler's copy

        fresh.Dispatch(test.type, info);

        const std::string where = " FROM JDFTICKET WHERE QENTRYID = '" + std::string(id.begin(), id.end()) + "'";
        EXPECT_EQ(SqlValue("SELECT STATUS" + where), test.rowStatus);
        EXPECT_EQ(SqlValue("SELECT STATE" + where), test.state);
        EXPECT_EQ(SqlValue("SELECT PREVSTATE" + where), test.previousState);
        // The message is written together with the state, so an untouched PREVSTATE must go with
        // the message AddTicket stored.
        EXPECT_EQ(SqlValue("SELECT STATUSMSG" + where), test.previousState == "NULL" ? "Imported" : "from the printer");
        EXPECT_EQ(fresh.auditor.Reasons(), test.auditReasons);
        EXPECT_EQ(fresh.RequestKinds(), test.requests);
        // Must stop the test on a mismatch, because front() below needs at least one element.
        ASSERT_EQ(fresh.controller.Closed().size(), test.closes);
        if (test.closes)
        {
            // The controller gets the row's values, an empty id for no row.
            const CDeviceJobEventInfo closed = fresh.controller.Closed().front();
            const bool stored = test.entry == Stored;
            EXPECT_EQ(fresh.controller.Calls().back().argument, stored ? id : L"");
            EXPECT_EQ(closed.strQueueEntryID, stored ? id : L"");
            EXPECT_EQ(closed.strJobID, stored ? L"J1" : L"");
            EXPECT_EQ(closed.strSenderID, stored ? SENDER : L"");
            // The event says 11 in both closing cases, so the -1 for a missing row shows that the
            // status comes from the row and not from the event.
            EXPECT_EQ(closed.nDeviceJobStatus, stored ? 11 : -1);
            EXPECT_EQ(closed.nGoodAmount, 0);
        }
    }
}

// Two things must come together for the controller to be told: a status change, and a status that
// ends the entry, such as 11 (state 7) or 12 (state 8). Accounting with 11 has the status but the
// wrong type, and status 6 does not end the entry.
TEST_F(JobEventHandlerTest, AStatusChangeThatFinishesItsEntryTellsTheTicketControllerLast)
{
    struct SCase
    {
        const char* name;
        int type;
        int status;
        bool told;
    };
    const std::vector<SCase> cases = {
        {"printed", IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, 11, true},
        {"failed", IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, 12, true},
        {"still printing", IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, 6, false},
        {"image printed", IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS, 6, false},
        {"accounting", IJobEventDispatcher::EVENT_JOB_ACCOUNTING, 11, false},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(TestDatabase::ResetTables());
        SHandlerRun run;
        // Starts as a job being printed, status 6 with its state 1, so that 11 and 12 are a real
        // step to a finished state.
        const std::wstring id = AddTicket(1, 6);
        CDeviceJobEventInfo info;
        info.strQueueEntryID = id;
        info.nDeviceJobStatus = test.status;
        info.strStatusMsg = L"from the printer";
        // Set in each case, so the flag cannot be what decides whether the controller is told.
        info.bJobEnded = true;
        run.Dispatch(test.type, info);

        const std::vector<CRecordingTicketController::SCall> calls = run.controller.Calls();
        // Counts this one operation, so other calls to the controller do not disturb the result.
        const auto told = std::count_if(calls.begin(), calls.end(), [](const CRecordingTicketController::SCall& call) {
            return call.operation == L"QueueEntryFinished";
        });
        EXPECT_EQ(told, test.told ? 1 : 0);
        if (test.told)
        {
            EXPECT_EQ(calls.back().argument, id);
            // With its audits written and its signal asked for.
            EXPECT_EQ(run.auditor.Reasons(), std::vector<int>{4});
            EXPECT_EQ(run.RequestKinds(), std::vector<std::string>{"ticket"});
        }
    }
}

TEST_F(JobEventHandlerTest, APrintedJobGetsTheStatusChangeAuditsInItsStoredTicket)
{
    const std::wstring id = AddTicket();
    m_run.Dispatch(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, JobEnd(id, 11, L"Printed", true));

    // Reads the ticket back from the database: a recorded reason alone would not show that the
    // real auditor stored anything.
    EXPECT_NE(Ticket(id).m_jdf.find(L"<ProcessRun"), std::wstring::npos) << Ticket(id).m_jdf;
    ASSERT_EQ(m_run.generator.Size(), 1u);
    EXPECT_EQ(m_run.generator.Requests().front().info.nDeviceJobStatus, 11);
}

// Two jobs get the same kinds of rows and files and only the first is deleted, so what must go is
// checked beside a counterpart that must stay.
TEST_F(JobEventHandlerTest, ADeletedJobLosesItsRowsAfterItsSubscribersWereSignalled)
{
    const std::wstring id = AddTicket();
    const std::wstring other = AddTicket();
    for (const std::wstring& entry : {id, other})
    {
        AddSubscription(entry, L"http://127.0.0.1:9/a");
        AddSubscription(entry, L"http://127.0.0.1:9/b");
        for (const wchar_t* run : {L"R1", L"R2", L"R3"})
            AddContent(entry, run);
    }
    // A cached file of each job in the cache folder, and one outside it.
    CScratchFolder cache;
    CScratchFolder outside;
    // The setting belongs to the whole process, so the old folder is remembered here and put back
    // at the end; the download folder below is treated the same way.
    const std::wstring cacheSetting = ConfigStore::GetCacheFolderPath();
    ConfigStore::SetStringAttribute("Listener/FileCacheFolder", cache.Path().wstring());
    const std::filesystem::path ownFile = cache.Path() / "own.pdf";
    const std::filesystem::path otherFile = cache.Path() / "other.pdf";
    const std::filesystem::path outsideFile = outside.Path() / "outside.pdf";
    // The third pair gives the deleted job a content row whose file lies outside the cache folder:
    // the row must go, the file must stay.
    for (const auto& [entry, file] : {std::pair{id, ownFile}, std::pair{other, otherFile}, std::pair{id, outsideFile}})
    {
        std::ofstream(file) << "%PDF-1.4";
        AddContent(entry, L"R4", file.wstring());
    }
    // The job folder of each job in the file download folder.
    CScratchFolder download;
    const std::wstring downloadSetting = ConfigStore::GetFileDownloadPath();
    ConfigStore::SetStringAttribute("DownloadPath/Path", download.Path().wstring());
    for (const std::wstring& entry : {id, other})
    {
        // The folder carries the queue entry id as its name. No row of this test holds its path,
        // so the handler has to find it by the id.
        std::filesystem::create_directories(download.Path() / entry);
        std::ofstream(download.Path() / entry / "fetched.pdf") << "%PDF-1.4";
    }
    CDeviceJobEventInfo info;
    info.strQueueEntryID = id;
    info.nDeviceJobStatus = 12;
    m_run.Dispatch(IJobEventDispatcher::EVENT_JOB_DELETED, info);

    EXPECT_FALSE(std::filesystem::exists(download.Path() / id)) << "the deleted job's folder goes with its rows";
    EXPECT_TRUE(std::filesystem::exists(download.Path() / other / "fetched.pdf"));
    ConfigStore::SetStringAttribute("DownloadPath/Path", downloadSetting);
    ASSERT_EQ(m_run.generator.Size(), 1u);
    // The generator counted the subscriptions during its call; 2 means that both, a and b, were
    // still stored.
    EXPECT_EQ(m_run.generator.Requests().front().stored, 2) << "signalled before the deletions";
    for (const std::string table : {"JDFTICKET", "CONTENT", "STATSSUBS"})
    {
        EXPECT_EQ(Count(table, id), "0") << table;
        // The other job keeps one ticket, four content rows and two subscriptions, so the check
        // shared by the tables asks only for a count other than 0.
        EXPECT_NE(Count(table, other), "0") << table << " of another job";
    }
    EXPECT_FALSE(std::filesystem::exists(ownFile)) << "the deleted job's cached file goes with its row";
    EXPECT_TRUE(std::filesystem::exists(otherFile));
    EXPECT_TRUE(std::filesystem::exists(outsideFile)) << "nothing outside the connector's folders is removed";
    ConfigStore::SetStringAttribute("Listener/FileCacheFolder", cacheSetting);
}

// Without a row the handler must stop before it signals or deletes. The stored ticket and its
// content show that nothing of another job is touched.
TEST_F(JobEventHandlerTest, ADeleteOfAnUnknownEntryOnlyLogsThatThereIsNoRow)
{
    const std::wstring id = AddTicket();
    AddContent(id, L"R1");
    // Created before the dispatch, so that it is in place when the handler logs.
    CLogCapture log;
    CDeviceJobEventInfo info;
    info.strQueueEntryID = L"404";
    info.nDeviceJobStatus = 12;
    m_run.Dispatch(IJobEventDispatcher::EVENT_JOB_DELETED, info);

    EXPECT_TRUE(log.Contains(L"Inside CJobDeleteEventHandler::Execute, No Ticket Record Found"));
    EXPECT_EQ(m_run.generator.Size(), 0u);
    EXPECT_EQ(Count("CONTENT", id), "1");
    EXPECT_EQ(Count("JDFTICKET", id), "1");
}

// Finished means state 7 or 8. Neither an earlier status nor another end may change such a row,
// and a refused event must not be audited or signalled either.
TEST_F(JobEventHandlerTest, AFinishedEntryNeverGoesBack)
{
    for (const int finished : {7, 8})
    {
        SCOPED_TRACE(finished);
        SHandlerRun run;
        // The status fits the state: 11 belongs to 7 and 4 to 8.
        const std::wstring id = AddTicket(finished, finished == 7 ? 11 : 4);
        // Pairs of event type and status. Status 6 would take the row back to state 1 and status 3
        // to state 2. The last pair repeats the end for the row in state 7 and would turn the
        // failed row in state 8 into a printed one.
        for (const auto& [type, status] : {std::pair{3, 6}, std::pair{4, 6}, std::pair{0, 3}, std::pair{3, 11}})
        {
            CDeviceJobEventInfo info;
            info.strQueueEntryID = id;
            info.nDeviceJobStatus = status;
            info.strStatusMsg = L"late";
            // Both flags are set so that an event wrongly accepted would also leave an audit.
            info.bJobEnded = true;
            info.bPrintingProgress = true;
            run.Dispatch(type, info);
        }
        const TicketTableRecord row = Ticket(id);
        EXPECT_EQ(row.m_state, finished);
        EXPECT_EQ(row.m_status, finished == 7 ? 11 : 4);
        // The message sent was "late", so the old text shows that the row was not written at all.
        EXPECT_EQ(row.m_statusMessage, L"Imported");
        EXPECT_TRUE(run.auditor.Reasons().empty());
        EXPECT_EQ(run.generator.Size(), 0u);
    }
}

// An end applied again (after a crash cut its first try short at each of
// its steps) does what the first try did not, and the same end applied
// once more does nothing.
TEST_F(JobEventHandlerTest, AnEndAppliedAgainDoesOnceWhatItsFirstTryDidNot)
{
    struct SCase
    {
        const char* name;
        int state, status, endStep; // the row as the first try left it; -1: ENDSTEP NULL
        // Totals after both applications; signals is also the number of times the controller is
        // told.
        int audits, signals;
    };
    // The step names what is still owed: EndStep_Audits the audits and then the signal,
    // EndStep_Signals the signal alone, EndStep_None nothing. Without a mark the state decides: an
    // unfinished row takes the whole end, a finished one owes nothing.
    const SCase cases[] = {
        {"not begun", 1, 6, -1, 1, 1},
        {"cut after its row", 7, 11, EndStep_Audits, 1, 1},
        {"cut after its audits", 7, 11, EndStep_Signals, 0, 1},
        {"done", 7, 11, EndStep_None, 0, 0},
        {"ended without the mark", 7, 11, -1, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SHandlerRun run;
        const std::wstring id = AddTicket(c.state, c.status);
        if (c.endStep >= 0)
        {
            ASSERT_TRUE(Tickets()->UpdateEndStep(id, c.endStep));
        }
        // The second round must find everything done; a step that was not marked as finished would
        // raise the totals.
        for (int applied = 0; applied < 2; ++applied)
            run.Dispatch(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, JobEnd(id, 11, L"Printed", true));

        EXPECT_EQ(run.auditor.Reasons(), std::vector<int>(c.audits, AUDITFOR_STATUS_CHANGE));
        EXPECT_EQ(run.RequestKinds(), std::vector<std::string>(c.signals, "ticket"));
        const std::vector<CRecordingTicketController::SCall> calls = run.controller.Calls();
        // Telling the controller is owed as long as the signal is, so both are expected equally
        // often.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const CRecordingTicketController::SCall& call) {
                                    return call.operation == L"QueueEntryFinished";
                                }),
                  c.signals);
        const TicketTableRecord row = Ticket(id);
        EXPECT_EQ(row.m_state, 7);
        // A finished row that came without a mark stays without one; the other cases end at
        // EndStep_None.
        EXPECT_EQ(row.m_endStep, c.endStep < 0 && c.state == 7 ? -1 : EndStep_None);
        // The test never puts a ProcessRun into the ticket itself, so in the case "cut after its
        // audits" its absence shows that the auditor was not run again.
        EXPECT_EQ(row.m_jdf.find(L"<ProcessRun") != std::wstring::npos, c.audits > 0) << row.m_jdf;
    }
}

// The same event type normally removes the job. Here the row, its content and its subscription
// must survive, because the return still needs them, and the entry ends in state 8, which belongs
// to status 12.
TEST_F(JobEventHandlerTest, AJobDeletedOnThePrinterWhoseReturnIsDueIsAbortedAndKeptForIt)
{
    // Deleted before it printed anything, and after it printed some (the
    // event then reports what it used).
    for (const bool printed : {false, true})
    {
        SCOPED_TRACE(printed);
        SHandlerRun run;
        const std::wstring id = AddTicket(1, 6);
        AddSubscription(id, L"http://127.0.0.1:9/a");
        AddContent(id, L"R1");
        // A copy is handed over, so id stays as it was for the checks below, whatever the call
        // does with its argument.
        std::wstring sendId = id;
        // Send status 1 makes the return due. The deletion test above does not set it, and there
        // the rows go.
        Tickets()->Update_JDFSendStatus(sendId, 1);
        run.Dispatch(IJobEventDispatcher::EVENT_JOB_DELETED, JobEnd(id, 12, L"Deleted", printed));

        EXPECT_EQ(run.generator.Size(), 1u);
        const TicketTableRecord row = Ticket(id);
        EXPECT_EQ(row.m_state, 8);
        EXPECT_EQ(row.m_status, 12);
        for (const std::string table : {"JDFTICKET", "CONTENT", "STATSSUBS"})
            EXPECT_EQ(Count(table, id), "1") << table;
        // Only a job that reports what it used is audited, so the one deleted before printing
        // leaves an empty list.
        EXPECT_EQ(run.auditor.Reasons(), printed ? std::vector<int>{4} : std::vector<int>{});
        EXPECT_EQ(row.m_jdf.find(L"<ProcessRun") != std::wstring::npos, printed) << row.m_jdf;
    }
}

TEST_F(JobEventHandlerTest, EventsKeptByAnEarlierRunGoFirstInOrderAndGoOnAfterWhatWasWritten)
{
    const std::wstring printing = AddTicket();
    const std::wstring printed = AddTicket();
    CDeviceJobEventInfo image;
    image.strQueueEntryID = printing;
    image.nDeviceJobStatus = 6;
    image.strStatusMsg = L"Printing";
    // Its status was written before the stop, its audit was not.
    CDeviceJobEventInfo finished;
    finished.strQueueEntryID = printed;
    finished.nDeviceJobStatus = 11;
    finished.strStatusMsg = L"Printed";
    finished.bJobEnded = true;
    // The same path as m_run.keptPath, so the dispatcher started below finds these events.
    const std::string path = (m_run.folder.Path() / "KeptJobEvents.xml").string();
    // The keys 1 and 2 give the order. The last argument of SKeptJobEvent says whether the row was
    // already written: with false the handler starts at the row, with true it goes on with the
    // audit.
    ASSERT_TRUE(KeptJobEventFile::Save(
        path, {{1, SKeptJobEvent(IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS, image, false)},
               {2, SKeptJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, finished, true)}}));

    // A new event of an entry with a kept one comes after it.
    CDeviceJobEventInfo held;
    held.strQueueEntryID = printing;
    held.nDeviceJobStatus = 10;
    held.strStatusMsg = L"Held";
    // This one dispatch works through three events: the two from the file and then the new one.
    m_run.Dispatch(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, held);

    const TicketTableRecord printingRow = Ticket(printing);
    EXPECT_EQ(printingRow.m_status, 10);
    EXPECT_EQ(printingRow.m_state, 3);
    const TicketTableRecord printedRow = Ticket(printed);
    // The row still has the 3 from AddTicket although the kept event says 11, which shows that the
    // mark for a written row was respected.
    EXPECT_EQ(printedRow.m_status, 3) << "not written again";
    EXPECT_NE(printedRow.m_jdf.find(L"<ProcessRun"), std::wstring::npos) << "the audit it still owed";
    // One audit for three events: neither the image event nor the held one carries a flag that
    // asks for one.
    EXPECT_EQ(m_run.auditor.Reasons(), std::vector<int>{AUDITFOR_STATUS_CHANGE});
    std::vector<std::pair<std::wstring, int>> signals;
    for (const auto& request : m_run.generator.Requests())
        signals.emplace_back(request.id, request.info.nDeviceJobStatus);
    // The new event of the first entry comes last, behind the kept event of the other entry too.
    // Had it overtaken the kept 6, the row would have ended as printing instead of held.
    EXPECT_EQ(signals, (std::vector<std::pair<std::wstring, int>>{{printing, 6}, {printed, 11}, {printing, 10}}));
    KeptJobEventFile::KeptEvents left;
    ASSERT_TRUE(KeptJobEventFile::Load(path, left));
    EXPECT_TRUE(left.empty());
}

// A server gone read-only answers reads and refuses the connector's writes
// for as long as it stays so: the printer's word waits for it, and is
// applied, audited and handed on once the writes are taken again.
TEST_F(JobEventHandlerTest, AStatusTheDatabaseRefusesForAWhileWaitsUntilItIsTaken)
{
    // A failed ASSERT returns from the test at once. The destructor runs then too, so the tests
    // that follow find a server that takes writes.
    struct SWritable
    {
        ~SWritable() { TestDatabase::RunSql("SET GLOBAL read_only = 0"); }
    } writable;
    const auto statusChange = [this](const std::wstring& id, int status, bool ended) {
        CDeviceJobEventInfo info;
        info.strQueueEntryID = id;
        info.nDeviceJobStatus = status;
        info.bJobEnded = ended;
        m_run.Dispatch(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, info);
    };
    // Added before the server turns read-only, as the insert would be refused afterwards.
    const std::wstring id = AddTicket(1, 6);
    const std::string path = (m_run.folder.Path() / "KeptJobEvents.xml").string();

    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 1"));
    statusChange(id, 11, true);
    KeptJobEventFile::KeptEvents kept;
    ASSERT_TRUE(KeptJobEventFile::Load(path, kept));
    // Must stop the test when the file is empty, because begin() is dereferenced next.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.record.nDeviceJobStatus, 11);
    // The end is not applied yet, so the controller must not hear of it.
    EXPECT_TRUE(m_run.controller.Calls().empty());

    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 0"));
    // The next event, of another entry, finds the kept one applied first.
    statusChange(AddTicket(1, 6), 6, false);
    EXPECT_EQ(Ticket(id).m_state, 7);
    EXPECT_EQ(Ticket(id).m_status, 11);
    // The audit and the single controller call come from the kept end; the second event is a plain
    // status 6 without bJobEnded and brings neither.
    EXPECT_EQ(m_run.auditor.Reasons(), std::vector<int>{AUDITFOR_STATUS_CHANGE});
    const std::vector<CRecordingTicketController::SCall> calls = m_run.controller.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().operation, L"QueueEntryFinished");
    EXPECT_EQ(calls.front().argument, id);
    // The map still holds the entry from the first load, so it is empty afterwards only if Load
    // replaces what was there.
    ASSERT_TRUE(KeptJobEventFile::Load(path, kept));
    EXPECT_TRUE(kept.empty());
}

namespace
{
// Counts instead of setting a flag, so that settling twice would show. The counter is atomic
// because the dispatcher may settle on another thread than the one that reads it.
class CCountingReceipt : public IJobEventReceipt
{
public:
    void Settled() override { ++settled; }
    std::atomic<int> settled{0};
};
} // namespace

// The sender of an entry's end keeps it until the receipt says it was
// applied or is on disk; an end sent again to an entry that took it already
// changes nothing and is settled too.
TEST_F(JobEventHandlerTest, AReceiptIsToldOnceItsEventWasAppliedOrKeptOnDiskAndNeverBefore)
{
    struct SWritable
    {
        ~SWritable() { TestDatabase::RunSql("SET GLOBAL read_only = 0"); }
    } writable;
    // Each call makes a new receipt, so the number returned belongs to this event alone. The
    // lambda shares ownership, so the count can still be read after the dispatcher is gone.
    const auto sendEnd = [](SHandlerRun& run, const std::wstring& id) {
        auto receipt = std::make_shared<CCountingReceipt>();
        CDeviceJobEventInfo info = JobEnd(id, 11, L"Printed", true);
        info.receipt = receipt;
        run.Dispatch(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, info);
        return receipt->settled.load();
    };
    const std::wstring applied = AddTicket(1, 6);
    EXPECT_EQ(sendEnd(m_run, applied), 1) << "applied";
    // The row is already in state 7 and nothing is done, yet the receipt must be settled, or the
    // sender would go on keeping an end that was taken long ago.
    EXPECT_EQ(sendEnd(m_run, applied), 1) << "sent again";
    EXPECT_EQ(Ticket(applied).m_state, 7);
    EXPECT_EQ(m_run.auditor.Reasons(), std::vector<int>{AUDITFOR_STATUS_CHANGE}) << "audited once";
    EXPECT_EQ(m_run.generator.Size(), 1u) << "signalled once";
    EXPECT_EQ(m_run.controller.Calls().size(), 1u) << "returned once";

    const std::wstring kept = AddTicket(1, 6);
    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 1"));
    // The database refuses the row, but the event is in the file after the shutdown, which is
    // enough for the sender to let go of it.
    EXPECT_EQ(sendEnd(m_run, kept), 1) << "kept in the file";
    KeptJobEventFile::KeptEvents file;
    ASSERT_TRUE(KeptJobEventFile::Load((m_run.folder.Path() / "KeptJobEvents.xml").string(), file));
    EXPECT_EQ(file.size(), 1u);

    // The kept events' file cannot be written: the event lives in memory
    // only.
    SHandlerRun unsaved;
    // Nothing creates the folder "missing", so the file cannot be saved. The path has to change
    // before sendEnd, because Dispatch reads keptPath when it builds its dispatcher.
    unsaved.keptPath = unsaved.folder.Path() / "missing" / "KeptJobEvents.xml";
    // The server is still read-only here, so the event is neither applied nor on disk. A count of
    // 0 means that the sender must hold on to it.
    EXPECT_EQ(sendEnd(unsaved, kept), 0) << "kept in memory only";
}
