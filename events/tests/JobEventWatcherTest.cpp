/*
 * Drives CJobEventWatcher from the events a test printer emits to the rows, tickets and status
 * signals they leave behind. Emitted events wait on a receiver and are handled once the watcher
 * has started; the tests then shut the watcher down before they read results, because Shutdown
 * runs what is still queued. The first test uses the real signal threads and an HTTP subscriber,
 * the others a recording generator. Some tests call MonitorEvent directly, which compares a stored
 * row with the answer of the machine. The printer is one shared instance, so it is reset before
 * each test.
 */
#include "EventTestSupport.h"

#include "JDFTicketAccessController.h"
#include "JobAuditor.h"
#include "JobEventWatcher.h"
#include "LogCapture.h"
#include "RecordingServer.h"
#include "StatusSignalGeneratorThread.h"
#include "StatusSignalingController.h"
#include "TestPrinter.h"
#include "jdf/JDF.h"

#include <memory>

using namespace EventTest;

namespace
{
const IMachine::ServerType PRINTER = IMachine::ServerType_Marlo;

// The event is allocated here and not deleted by the tests. Two of them compare
// CTestJobEvent::Freed() before and after, to see that the watcher's side frees what it was
// handed.
CTestJobEvent* Event(IJobEventDispatcher::EVENT_TYPE type, const std::wstring& queueEntryId, int status,
                     const std::wstring& message = L"")
{
    CDeviceJobEventInfo info;
    info.strQueueEntryID = queueEntryId;
    info.nDeviceJobStatus = status;
    info.strStatusMsg = message;
    return new CTestJobEvent(type, info);
}

CTestJobEvent* Printed(const std::wstring& queueEntryId)
{
    // Status 11 with bJobEnded and 2 of 2 copies describes a finished job. The first test expects
    // exactly this event to give the signal with 100 percent completed.
    CTestJobEvent* event = Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, queueEntryId, 11, L"Printed");
    event->m_info.bJobEnded = true;
    event->m_info.nCopyCount = 2;
    event->m_info.nTotalAmount = 2;
    return event;
}

CTestJobEvent* ImagePrinted(const std::wstring& queueEntryId)
{
    CTestJobEvent* event = Event(IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS, queueEntryId, 6, L"Printing");
    event->m_info.bPrintingProgress = true;
    // Start and end lie 90 seconds apart, from 10:20:30 to 10:22:00. The job has not ended:
    // bJobEnded is left alone, so the ticket gets a phase and no completed signal.
    event->m_info.dtPrintStart = JDF::MyDate(2026, 3, 4, 10, 20, 30);
    event->m_info.dtPrintEnd = JDF::MyDate(2026, 3, 4, 10, 22, 0);
    event->m_info.nCopyCount = 1;
    return event;
}
} // namespace

class JobEventWatcherTest : public EventDatabaseTest
{
protected:
    void SetUp() override
    {
        EventDatabaseTest::SetUp();
        // The printer instance outlives a test, so jobs or settings left by an earlier test would
        // otherwise change this one.
        CTestPrinter::Instance().Reset();
    }

    // A watcher of server 1 on a new test machine, initialised.
    std::unique_ptr<CJobEventWatcher> MakeWatcher(IStatusSignalGenerator* generator,
                                                  IMachine::ServerType type = PRINTER)
    {
        // The watcher is given the fixture's machine, auditor and controller by address, and the
        // caller's generator too. All of them have to live longer than the returned watcher, so
        // tests declare the generator first.
        auto watcher = std::make_unique<CJobEventWatcher>(&m_machine, 1, type);
        EXPECT_EQ(watcher->Init(generator, &m_auditor, &m_controller), 0);
        return watcher;
    }

    CTestMachine m_machine{L"printhost"};
    // Declared before m_auditor, which takes its address. Members are built in this order and
    // destroyed in reverse, so the auditor never outlives it.
    CJDFTicketAccessController m_accessController;
    CJobAuditor m_auditor{&m_accessController};
    CClosingTicketController m_controller;
};

TEST_F(JobEventWatcherTest, PrinterEventsEndAsRowsAuditsAndOneSignalPerEventAtTheSubscriberAlsoForADeletedJob)
{
    CRecordingServer subscriber("HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK");
    ASSERT_TRUE(subscriber.Ready());
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(subscriber.Port()) + L"/signals";
    const std::wstring query = L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\">"
                               L"<StatusQuParams DeviceDetails=\"Brief\" JobDetails=\"Brief\"/>"
                               L"<Subscription URL=\"" + url + L"\"/></Query>";
    // Three jobs, one for each way an event can end: finished, still printing, and deleted. Each
    // has one subscription to the same URL, so three events should give three requests.
    const std::wstring printed = AddTicket();
    const std::wstring printing = AddTicket();
    const std::wstring deleted = AddTicket();
    for (const std::wstring& entry : {printed, printing, deleted})
        AddSubscription(entry, url, query);
    AddContent(deleted, L"R1");

    CStatusSignalingController controller;
    controller.Startup();
    // The generator gets its two sender interfaces from the controller, so the controller is
    // created and started first and shut down last.
    CStatusSignalGeneratorThread generator(controller.GetJobStatusSignalSenderInterface(),
                                           controller.GetDeviceStatusSignalSenderInterface());
    ASSERT_TRUE(generator.Init());
    ASSERT_TRUE(generator.Startup());
    {
        // The inner block destroys the watcher while the generator it passes its requests to is
        // still running.
        auto watcher = MakeWatcher(&generator);
        watcher->StartUp();
        ASSERT_TRUE(CTestPrinter::Instance().Emit(Printed(printed)));
        ASSERT_TRUE(CTestPrinter::Instance().Emit(ImagePrinted(printing)));
        ASSERT_TRUE(CTestPrinter::Instance().Emit(Event(IJobEventDispatcher::EVENT_JOB_DELETED, deleted, 12)));
        // Shutdown lets the queued handlers finish. The generator and then the controller are shut
        // down after it, in the direction the signals travel, so that all of them have reached the
        // subscriber before its requests are counted.
        watcher->Shutdown();
    }
    generator.Shutdown();
    controller.Shutdown();

    const TicketTableRecord done = Ticket(printed);
    EXPECT_EQ(done.m_status, 11);
    EXPECT_EQ(done.m_statusMessage, L"Printed");
    EXPECT_EQ(done.m_state, 7);
    // The finished job's row has state 7 and keeps 2 as the state before it. Copying the id
    // character by character into a narrow string works because queue entry ids here are plain
    // ASCII.
    EXPECT_EQ(SqlValue("SELECT PREVSTATE FROM JDFTICKET WHERE QENTRYID = '" +
                       std::string(printed.begin(), printed.end()) + "'"),
              "2");
    EXPECT_NE(done.m_jdf.find(L"<ProcessRun"), std::wstring::npos) << done.m_jdf;
    const TicketTableRecord running = Ticket(printing);
    EXPECT_EQ(running.m_status, 6);
    EXPECT_EQ(running.m_state, 1);
    EXPECT_NE(running.m_jdf.find(L"<PhaseTime"), std::wstring::npos) << running.m_jdf;

    for (const std::string table : {"JDFTICKET", "CONTENT", "STATSSUBS"})
        EXPECT_EQ(Count(table, deleted), "0") << table;

    // The deleted job's subscriber still heard of it.
    const std::vector<std::string> requests = subscriber.Requests();
    ASSERT_EQ(requests.size(), 3u);
    int completed = 0;
    // The comparison adds 1 for a request with the text and 0 otherwise, so three requests of
    // which one is complete give 1.
    for (const std::string& request : requests)
        completed += request.find("PercentCompleted=\"100\"") != std::string::npos;
    EXPECT_EQ(completed, 1) << "only the printed job is complete";
}

TEST_F(JobEventWatcherTest, EventsOfOneServerAreAppliedInArrivalOrder)
{
    const std::wstring id = AddTicket();
    CRecordingGenerator generator;
    auto watcher = MakeWatcher(&generator);
    watcher->StartUp();
    const int events = 40;
    // Statuses alternate between 3 and 6 and the message carries the number of the event. The last
    // one, n = 39, is odd, so the row has to end with status 6 and message "39".
    for (int n = 0; n < events; ++n)
        CTestPrinter::Instance().Emit(
            Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, id, n % 2 ? 6 : 3, std::to_wstring(n)));
    watcher->Shutdown();

    const auto requests = generator.Requests();
    // An assertion that stops the test, since the loop below indexes requests up to events - 1.
    ASSERT_EQ(requests.size(), static_cast<size_t>(events));
    for (int n = 0; n < events; ++n)
        EXPECT_EQ(requests[n].info.strStatusMsg, std::to_wstring(n));
    EXPECT_EQ(Ticket(id).m_statusMessage, std::to_wstring(events - 1));
    EXPECT_EQ(Ticket(id).m_status, 6);
}

TEST_F(JobEventWatcherTest, AThrowingHandlerOrInterpreterAndADeclinedEventEndOnlyThemselves)
{
    const std::wstring failing = AddTicket();
    const std::wstring next = AddTicket();
    CRecordingGenerator generator;
    // The generator throws for this entry only. It is asked after the row was updated, which is
    // why the failing job still shows status 6 at the end.
    generator.m_throwFor = failing;
    CLogCapture log;
    // Freed() counts over the whole test program, so only the difference says something about this
    // test.
    const int freedBefore = CTestJobEvent::Freed();
    {
        auto watcher = MakeWatcher(&generator);
        watcher->StartUp();
        CTestJobEvent* throwing = Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, next, 4);
        throwing->m_throwInInterpreter = true;
        CTestJobEvent* declined = Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, next, 9);
        declined->m_declined = true;
        // Four events, of which three end early: the first in the generator, the second in its
        // interpreter, the third because it declines. Only the fourth reaches the generator's
        // list, which shows that the threads survive the others.
        for (CTestJobEvent* event : {Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, failing, 6), throwing,
                                     declined, Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, next, 6)})
            CTestPrinter::Instance().Emit(event);
        watcher->Shutdown();
    }
    // Read after the watcher is gone, so that an event it still held would be counted too. Failed
    // and declined events must be freed as well as the handled one.
    EXPECT_EQ(CTestJobEvent::Freed() - freedBefore, 4);
    ASSERT_EQ(generator.Size(), 1u);
    EXPECT_EQ(generator.Requests().front().id, next);
    EXPECT_EQ(Ticket(failing).m_status, 6) << "the row was written before the handler threw";
    EXPECT_EQ(Ticket(next).m_status, 6);
    EXPECT_TRUE(log.Contains(L"CJobEventReceiver::ProcessTask() DoesEventNeedHandling() returnde false"));
    EXPECT_TRUE(log.Contains(L"Exception caught in an event receiver, the event is dropped"));
    EXPECT_TRUE(log.Contains(L"Exception caught in CEventHandlerExecutionThread::ProcessTask()"));
}

TEST_F(JobEventWatcherTest, ShuttingDownRunsTheHandlersOfEventsStillQueuedOnTheReceiver)
{
    const std::wstring id = AddTicket();
    CRecordingGenerator generator;
    auto watcher = MakeWatcher(&generator);
    // Events that arrive before the start wait on the receiver.
    const int events = 30;
    for (int n = 0; n < events; ++n)
        CTestPrinter::Instance().Emit(Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, id, 6, std::to_wstring(n)));
    // Shutdown follows at once, so most likely many of the 30 events are still queued. Each must
    // reach the generator all the same.
    watcher->StartUp();
    watcher->Shutdown();
    EXPECT_EQ(generator.Size(), static_cast<size_t>(events));
    EXPECT_FALSE(CTestPrinter::Instance().HasJobReceiver()) << "the machine no longer hands events to it";
    EXPECT_FALSE(CTestPrinter::Instance().Emit(Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, id, 6)));
}

TEST_F(JobEventWatcherTest, EventsOfAWatcherNeverStartedAreFreedWithIt)
{
    const int freedBefore = CTestJobEvent::Freed();
    CRecordingGenerator generator;
    {
        auto watcher = MakeWatcher(&generator);
        // Without StartUp no handler runs, so the entry "1" needs no ticket. The five events stay
        // queued until the watcher's destruction frees them.
        for (int n = 0; n < 5; ++n)
            CTestPrinter::Instance().Emit(Event(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, L"1", 6));
    }
    EXPECT_EQ(CTestJobEvent::Freed() - freedBefore, 5);
    EXPECT_EQ(generator.Size(), 0u);
}

TEST_F(JobEventWatcherTest, WithoutAnInterpreterTheWatcherNeverRegistersWithTheMachine)
{
    CRecordingGenerator generator;
    CLogCapture log(0);
    // No adapter exists for server type 4. Init still returns 0, as MakeWatcher expects, and
    // StartUp and Shutdown have to cope with the missing interpreter.
    auto watcher = MakeWatcher(&generator, static_cast<IMachine::ServerType>(4));
    watcher->StartUp();
    EXPECT_FALSE(CTestPrinter::Instance().HasJobReceiver());
    watcher->Shutdown();
    EXPECT_TRUE(log.Contains(L"no printer adapter for server type 4"));
}

TEST_F(JobEventWatcherTest, MonitorEventChecksAStoredJobAgainstTheMachine)
{
    struct SCase
    {
        const char* name;
        int state, status;       // of the stored row
        int printerStatus;       // -1: the printer does not list the job
        bool answersUnknownJobs; // GetJobStatus of a job it does not list
        bool asksMachine;
        // Afterwards: the row's STATUS ("" when removed) and the signals.
        std::string rowStatus;
        size_t signals;
    };
    // With a stored status of 3, a printer status of 12 removes the row and gives a signal, 6 is
    // written to the row with a signal, and 3 changes nothing. A job the machine does not know is
    // removed without a signal, but one answered with status -1 is kept. State 6 ends the check
    // before the machine is asked.
    const std::vector<SCase> cases = {
        {"the real printer's answer: true, status left at -1", 2, 3, -1, true, true, "3", 0},
        {"a row whose STATUS is -1 too", 2, -1, -1, true, true, "NULL", 0},
        {"pending return is not checked", 6, 3, -1, false, false, "3", 0},
        {"deleted on the printer", 2, 3, 12, true, true, "", 1},
        {"a changed status is queued as an event", 2, 3, 6, true, true, "6", 1},
        {"the same status", 2, 3, 3, true, true, "3", 0},
        {"a job the machine does not know", 2, 3, -1, false, true, "", 0},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // SetUp runs once for the whole test, so each case has to empty the tables and reset the
        // printer itself.
        ASSERT_TRUE(TestDatabase::ResetTables());
        CTestPrinter::Instance().Reset();
        const std::wstring id = AddTicket(test.state, test.status);
        // A second job with the same kinds of rows, to show that a removal takes only the rows of
        // the checked one.
        const std::wstring other = AddTicket();
        for (const std::wstring& entry : {id, other})
        {
            AddSubscription(entry, L"http://127.0.0.1:9/");
            AddContent(entry, L"R1");
        }
        // A status of -1 leaves the job out of the printer's list; what the printer then answers
        // depends on m_answersUnknownJobs.
        if (test.printerStatus >= 0)
            CTestPrinter::Instance().SetJob(id, test.printerStatus);
        CTestPrinter::Instance().m_answersUnknownJobs = test.answersUnknownJobs;

        CRecordingGenerator generator;
        auto watcher = MakeWatcher(&generator);
        watcher->StartUp();
        TicketTableRecord ticket = Ticket(id);
        // The counter keeps running over all cases, so the call is seen as an increase and not as
        // a fixed number.
        const long callsBefore = m_machine.Calls();
        watcher->MonitorEvent(ticket);
        EXPECT_EQ(m_machine.Calls() > callsBefore, test.asksMachine);
        // A changed status goes through the event queue, so the row and the signals are final only
        // after Shutdown.
        watcher->Shutdown();

        const std::string where = " WHERE QENTRYID = '" + std::string(id.begin(), id.end()) + "'";
        // SqlValue gives "" when there is no row and "NULL" for a row whose column is null, so a
        // removed job and a status of -1 can be told apart.
        EXPECT_EQ(SqlValue("SELECT STATUS FROM JDFTICKET" + where), test.rowStatus);
        const std::string remaining = test.rowStatus.empty() ? "0" : "1";
        EXPECT_EQ(Count("CONTENT", id), remaining);
        EXPECT_EQ(Count("STATSSUBS", id), remaining);
        EXPECT_EQ(Count("JDFTICKET", other), "1");
        EXPECT_EQ(Count("CONTENT", other), "1");
        EXPECT_EQ(generator.Size(), test.signals);
    }
}

TEST_F(JobEventWatcherTest, MonitorEventSkipsATicketWithoutQueueEntryId)
{
    CRecordingGenerator generator;
    auto watcher = MakeWatcher(&generator);
    // A default ticket has an empty queue entry id, and MonitorEvent must return without asking
    // the machine about it.
    TicketTableRecord ticket;
    const long callsBefore = m_machine.Calls();
    watcher->MonitorEvent(ticket);
    EXPECT_EQ(m_machine.Calls(), callsBefore);
}
