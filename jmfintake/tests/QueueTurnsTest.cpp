// Queue commands that meet: HoldQueue and ResumeQueue from two connections,
// submissions to a held queue, and entry commands racing a state change,
// through the intake's processors against the private database.

#include "ConnectorDevice.h"
#include "DeviceList.h"
#include "JMFIntake.h"
#include "QueueController.h"
#include "QueueEntryState.h"
#include "RecordingTicketController.h"
#include "SpooledText.h"
#include "TestDatabase.h"
#include "TicketTaskTexts.h"

#include "JobStoreTestSuite.h"

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const std::wstring PRINTER = L"QueuePrinter";

enum
{
    RUNNING = 1,
    WAITING = 2,
    HELD = 3,
    REMOVED = 4,
    PENDING_RETURN = 6,
    ABORTED = 8
};

int StateOf(const std::wstring& id)
{
    int state = -9;
    EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetJDFState(id, state));
    return state;
}

// One answered JMF message.
struct SAnswer
{
    // The answer as written, and as read back.
    std::string written;
    JDF::JDFDoc doc{JDF::JDFDoc::DocType_JMF};
    JDF::JDFResponse response;

    int ReturnCode() const { return response.GetReturnCode(); }
    JDF::KElement Queue() const { return response.GetElement(L"Queue"); }
    // The Status of the answer's QueueEntry of the id (its first QueueEntry
    // when id is empty).
    std::wstring EntryStatus(const std::wstring& id = L"") const
    {
        for (const JDF::KElement& entry : response.GetChildrenByTagName(L"QueueEntry"))
            if (id.empty() || entry.GetAttribute(L"QueueEntryID") == id)
                return entry.GetAttribute(L"Status");
        return L"none";
    }
};

class QueueTurnsTest : public CJobStoreTestSuite
{
protected:
    void SetUp() override
    {
        CJobStoreTestSuite::SetUp();
        DeviceTableRecord device;
        device.m_deviceId = PRINTER;
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->AddDevice(&device));
        ASSERT_TRUE(m_queues.Startup());
    }

    static std::wstring AddEntry(int state, const std::wstring& message = L"", const std::wstring& device = PRINTER)
    {
        TicketTableRecord record;
        record.m_holdDeviceId = device;
        record.m_state = state;
        record.m_statusMessage = message;
        record.m_jobId = L"J";
        EXPECT_TRUE(Tickets()->AddTicket(&record));
        return record.m_queueEntryId;
    }

    // Runs one message of the type through a processor of the intake.
    std::unique_ptr<SAnswer> Run(JMF_Command_Type type, const std::wstring& family, const std::wstring& name,
                                 const std::wstring& content = L"", const std::wstring& jdf = L"")
    {
        const std::wstring text = L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"FrontEnd\" "
                                  L"TimeStamp=\"2026-01-01T00:00:00\" Version=\"1.3\"><" + family +
                                  L" ID=\"m1\" Type=\"" + name + L"\">" + content + L"</" + family + L"></JMF>";
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(JDF::WString(text)));
        JDF::JDFDoc request = parser.GetDocument();
        JDF::JDFMessage message = request.GetJMFRoot().GetElement(family);

        auto answer = std::make_unique<SAnswer>();
        JDF::JDFJMF root = answer->doc.GetJMFRoot();
        root.init();
        answer->response = root.AppendResponse(JDF::WString(name));
        answer->response.SetReturnCode(0);
        std::unique_ptr<IJMFCommandProcessor> processor(m_intake.GetJMFCommandProcessor(type));
        std::wstring device = m_device;
        std::wstring sender = L"FrontEnd";
        processor->Init(device, sender, message);
        JDF::WString ticket(jdf);
        std::vector<std::wstring> files;
        if (!jdf.empty())
            processor->AddMimeComponents(ticket, files, m_package.get());
        processor->Process(answer->response, !jdf.empty());
        // Read back as the peer reads it: elements written aside are in.
        answer->written = answer->doc.Write2UTF8String();
        JDF::JDFParser written;
        EXPECT_TRUE(written.StringParse(answer->written));
        answer->doc = written.GetDocument();
        answer->response = JDF::JDFResponse(answer->doc.GetJMFRoot().GetElement(L"Response"));
        return answer;
    }

    std::unique_ptr<SAnswer> HoldQueue() { return Run(JMF_HOLD_QUEUE, L"Command", L"HoldQueue"); }
    std::unique_ptr<SAnswer> ResumeQueue() { return Run(JMF_RESUME_QUEUE, L"Command", L"ResumeQueue"); }
    std::unique_ptr<SAnswer> QueueStatus() { return Run(JMF_QUEUE_STATUS, L"Query", L"QueueStatus"); }

    // What a command on 100 new Waiting entries met: taker acted on each
    // entry as its command began, so that it landed anywhere between the
    // command's read and its write.
    struct SRace
    {
        std::vector<std::wstring> ids;
        std::map<std::wstring, bool> taken; // what taker answered
        std::map<std::wstring, int> codes;  // the command's ReturnCode
    };
    SRace RaceCommand(JMF_Command_Type type, const std::wstring& name,
                      const std::function<bool(const std::wstring&)>& taker)
    {
        SRace race;
        for (int i = 0; i < 100; ++i)
            race.ids.push_back(AddEntry(WAITING));
        std::atomic<size_t> begun{0};
        std::thread other([&] {
            for (size_t i = 0; i < race.ids.size(); ++i)
            {
                while (begun.load() <= i)
                    std::this_thread::yield();
                race.taken[race.ids[i]] = taker(race.ids[i]);
            }
        });
        for (size_t i = 0; i < race.ids.size(); ++i)
        {
            begun = i + 1;
            race.codes[race.ids[i]] =
                Run(type, L"Command", name, L"<QueueEntryDef QueueEntryID=\"" + race.ids[i] + L"\"/>")->ReturnCode();
        }
        other.join();
        return race;
    }

    // A SubmitQueueEntry of a package that holds only its JDF.
    std::unique_ptr<SAnswer> Submit(const std::wstring& jobID, bool hold)
    {
        auto body = new JDF::MIMEMultiPart(L"related");
        body->addBodyPart(new JDF::MIMEBasicPart());
        body->addBodyPart(new JDF::MIMEBasicPart());
        m_package = std::make_unique<JDF::MIMEMessage>();
        m_package->setBody(body);
        const std::wstring jdf = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" "
                                 L"JobID=\"" + jobID + L"\" JobPartID=\"P1\" Status=\"Waiting\" Version=\"1.3\"/>";
        return Run(JMF_SUBMIT_QUEUE_ENTRY, L"Command", L"SubmitQueueEntry",
                   hold ? L"<QueueSubmissionParams Hold=\"true\"/>" : L"<QueueSubmissionParams/>", jdf);
    }

    // The last HoldTicket or ResumeTicket call of every entry.
    std::map<std::wstring, std::wstring> LastQueueCalls() const
    {
        std::map<std::wstring, std::wstring> last;
        for (const auto& call : m_controller.Calls())
            if (call.operation == L"HoldTicket" || call.operation == L"ResumeTicket")
                last[call.argument] = call.operation;
        return last;
    }

    CQueue& Queue()
    {
        std::wstring device = PRINTER;
        return *m_queues.GetQueue(device);
    }

    // The device the messages are sent to.
    std::wstring m_device = PRINTER;
    CRecordingTicketController m_controller;
    CQueueController m_queues;
    CJMFIntake m_intake{&m_controller, nullptr, &m_queues};
    std::unique_ptr<JDF::MIMEMessage> m_package;
};
} // namespace

// Whichever of a HoldQueue and a ResumeQueue from two connections is taken
// first, every entry ends as the queue's status says, and the ticket
// controller heard last what the entry's state says.
TEST_F(QueueTurnsTest, HoldQueueAndResumeQueueFromTwoConnectionsLeaveTheEntriesAsTheQueueSays)
{
    std::vector<std::wstring> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(AddEntry(WAITING));
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        // Every other round the queue starts held, so either command can
        // be the one that changes something.
        if (round % 2 == 1)
            HoldQueue();
        std::thread hold([&] { HoldQueue(); });
        std::thread resume([&] { ResumeQueue(); });
        hold.join();
        resume.join();

        const bool held = Queue().GetStatus() == JDF::JDFAutoQueue::Status_Held;
        const std::map<std::wstring, std::wstring> last = LastQueueCalls();
        size_t matching = 0;
        for (const std::wstring& id : ids)
        {
            const auto call = last.find(id);
            const std::wstring lastCall = call == last.end() ? L"ResumeTicket" : call->second;
            matching += StateOf(id) == (held ? HELD : WAITING) && lastCall == (held ? L"HoldTicket" : L"ResumeTicket");
        }
        EXPECT_EQ(matching, ids.size()) << (held ? "held" : "running");
        if (held)
            ResumeQueue();
    }
}

// A held queue holds what is submitted to it until ResumeQueue; an entry
// submitted Held stays so.
TEST_F(QueueTurnsTest, AHeldQueueHoldsNewEntriesAndQueueStatusTellsIt)
{
    const std::unique_ptr<SAnswer> held = HoldQueue();
    EXPECT_EQ(held->Queue().GetAttribute(L"Status"), L"Held");

    const std::unique_ptr<SAnswer> submitted = Submit(L"JOB-1", false);
    ASSERT_EQ(submitted->ReturnCode(), 0);
    EXPECT_EQ(submitted->EntryStatus(), L"Held");
    const std::wstring waiting = submitted->response.GetElement(L"QueueEntry").GetAttribute(L"QueueEntryID");
    EXPECT_EQ(StateOf(waiting), HELD);
    const std::wstring heldByItself =
        Submit(L"JOB-2", true)->response.GetElement(L"QueueEntry").GetAttribute(L"QueueEntryID");

    std::unique_ptr<SAnswer> status = QueueStatus();
    EXPECT_EQ(status->Queue().GetAttribute(L"Status"), L"Held");
    EXPECT_EQ(status->EntryStatus(waiting), L"Held");

    const std::unique_ptr<SAnswer> resumed = ResumeQueue();
    EXPECT_EQ(resumed->Queue().GetAttribute(L"Status"), L"Running");
    EXPECT_EQ(StateOf(waiting), WAITING);
    EXPECT_EQ(StateOf(heldByItself), HELD);
    EXPECT_EQ(LastQueueCalls()[waiting], L"ResumeTicket");
    EXPECT_EQ(LastQueueCalls().count(heldByItself), 0u);

    status = QueueStatus();
    EXPECT_EQ(status->Queue().GetAttribute(L"Status"), L"Running");
    EXPECT_EQ(status->EntryStatus(waiting), L"Waiting");
    EXPECT_EQ(Submit(L"JOB-3", false)->EntryStatus(), L"Waiting");
}

// Entries sent to the connector itself go to whichever printer is there:
// they are held while every device's queue is held, from the HoldQueue of
// the last queue held to the ResumeQueue of the first one resumed, and
// QueueStatus of the connector says Held for as long.
TEST_F(QueueTurnsTest, EntriesOfTheConnectorItselfAreHeldWhileEveryDevicesQueueIs)
{
    std::wstring other = L"OtherPrinter";
    ASSERT_TRUE(m_queues.AddQueue(other));
    const std::wstring waiting = AddEntry(WAITING, L"", CONNECTOR_DEVICE_ID);
    const auto connectorStatus = [this] {
        m_device = CONNECTOR_DEVICE_ID;
        return QueueStatus()->Queue().GetAttribute(L"Status");
    };

    HoldQueue();
    EXPECT_EQ(StateOf(waiting), WAITING) << "the other queue is open";
    EXPECT_EQ(connectorStatus(), L"Running");

    m_device = other;
    const std::unique_ptr<SAnswer> held = HoldQueue();
    EXPECT_EQ(held->EntryStatus(waiting), L"Held");
    EXPECT_EQ(StateOf(waiting), HELD);
    EXPECT_EQ(LastQueueCalls()[waiting], L"HoldTicket");
    EXPECT_EQ(connectorStatus(), L"Held");
    const std::unique_ptr<SAnswer> submitted = Submit(L"JOB-CONNECTOR", false);
    EXPECT_EQ(submitted->EntryStatus(), L"Held");
    const std::wstring heldByQueue = submitted->response.GetElement(L"QueueEntry").GetAttribute(L"QueueEntryID");

    m_device = PRINTER;
    const std::unique_ptr<SAnswer> resumed = ResumeQueue();
    for (const std::wstring& id : {waiting, heldByQueue})
    {
        EXPECT_EQ(resumed->EntryStatus(id), L"Waiting");
        EXPECT_EQ(StateOf(id), WAITING);
        EXPECT_EQ(LastQueueCalls()[id], L"ResumeTicket");
    }
    EXPECT_EQ(connectorStatus(), L"Running");
    EXPECT_EQ(Submit(L"JOB-CONNECTOR-2", false)->EntryStatus(), L"Waiting");
}

namespace
{
// What the submission does as it takes an entry's ticket for the printer:
// only while the entry is open.
bool TakeForPrinter(const std::wstring& id)
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        id, [](const TicketTableRecord& now, TicketTableRecord& change) {
            change.m_jdfSendStatus = 4;
            return now.m_state == WAITING;
        });
}
} // namespace

// HoldQueue holds what waits for the printer; a Waiting entry whose job the
// printer has (being loaded, or imported and not yet printing) would be
// printed all the same: it is left Waiting and the controller not told.
TEST_F(QueueTurnsTest, HoldQueueLeavesAWaitingEntryThePrinterHasToThePrinter)
{
    const std::wstring waiting = AddEntry(WAITING);
    const std::wstring loading = AddEntry(WAITING);
    ASSERT_TRUE(TakeForPrinter(loading));
    const std::wstring imported = AddEntry(WAITING);
    // The printer's import complete: its job status Ready.
    ASSERT_TRUE(Tickets()->UpdateTicketStatus(imported, 3));

    const std::unique_ptr<SAnswer> held = HoldQueue();
    EXPECT_EQ(held->EntryStatus(waiting), L"Held");
    EXPECT_EQ(StateOf(waiting), HELD);
    for (const std::wstring& id : {loading, imported})
    {
        SCOPED_TRACE(JDF::WString(id).GetUTF8String());
        EXPECT_EQ(held->EntryStatus(id), L"Waiting");
        EXPECT_EQ(StateOf(id), WAITING);
        EXPECT_EQ(LastQueueCalls().count(id), 0u);
        EXPECT_EQ(QueueStatus()->EntryStatus(id), L"Waiting");
    }
    EXPECT_EQ(LastQueueCalls()[waiting], L"HoldTicket");

    ResumeQueue();
    for (const std::wstring& id : {waiting, loading, imported})
        EXPECT_EQ(StateOf(id), WAITING);
}

// STATE 6 is an entry waiting for its print server, or one that failed.
TEST_F(QueueTurnsTest, QueueStatusTellsAnEntryThatWaitsForItsPrinterWaiting)
{
    const struct
    {
        int state;
        std::wstring message;
        const wchar_t* status;
    } cases[] = {
        {PENDING_RETURN, TicketTask::SERVER_OFFLINE, L"Waiting"},
        {PENDING_RETURN, TicketTask::DOWNLOAD_FAILED, L"PendingReturn"},
        {PENDING_RETURN, TicketTask::LOAD_FAILED, L"PendingReturn"},
        {WAITING, L"Waiting", L"Waiting"},
        {RUNNING, TicketTask::SERVER_OFFLINE, L"Running"},
    };
    std::vector<std::wstring> ids;
    for (const auto& c : cases)
        ids.push_back(AddEntry(c.state, c.message));
    const std::unique_ptr<SAnswer> status = QueueStatus();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(status->EntryStatus(ids[i]), cases[i].status) << i;
}

// A queue of thousands of entries is read and written in parts: the answer
// holds what one answer built whole from one read of the rows would.
TEST_F(QueueTurnsTest, QueueStatusOfThousandsOfEntriesWritesWhatTheWholeAnswerWould)
{
    std::wstring other = L"OtherPrinter";
    ASSERT_TRUE(m_queues.AddQueue(other));
    // Some rows waiting for their print server, some without a STATE, job
    // ids with characters to escape and beyond ASCII.
    ASSERT_TRUE(TestDatabase::RunSql(
        "INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, STATUSMSG, JOBID, JOBPARTID) SELECT seq, CASE WHEN "
        "seq % 5 = 0 THEN 'OtherPrinter' ELSE 'QueuePrinter' END, CASE WHEN seq % 11 = 0 THEN NULL ELSE seq % 9 END, "
        "CASE WHEN seq % 7 = 0 THEN '" + JDF::WString(TicketTask::SERVER_OFFLINE).GetUTF8String() +
        "' ELSE '' END, CONCAT('job-&<', CHAR(34), CHAR(0xC3A9 USING utf8mb4), '-', seq), "
        "CASE WHEN seq % 3 = 0 THEN '' ELSE 'part' END FROM seq_1_to_3100"));
    for (const std::wstring& device : {std::wstring(CONNECTOR_DEVICE_ID), PRINTER})
    {
        SCOPED_TRACE(JDF::WString(device).GetUTF8String());
        m_device = device;
        const std::unique_ptr<SAnswer> answer = QueueStatus();

        // The whole answer, built as one document from one read.
        const bool connector = IsConnectorItself(device);
        std::vector<TicketTableRecord> rows;
        ASSERT_TRUE(connector ? Tickets()->GetQueueEntries(rows) : Tickets()->GetQueueEntries(device, rows));
        std::sort(rows.begin(), rows.end(), [](const TicketTableRecord& a, const TicketTableRecord& b) {
            return JDF::WString(a.m_queueEntryId).GetUTF8String() > JDF::WString(b.m_queueEntryId).GetUTF8String();
        });
        ASSERT_EQ(rows.size(), connector ? 3100u : 2480u);
        JDF::JDFDoc whole(JDF::JDFDoc::DocType_JMF);
        JDF::JDFJMF root = whole.GetJMFRoot();
        root.init();
        JDF::JDFResponse response = root.AppendResponse(JDF::WString(L"QueueStatus"));
        response.SetReturnCode(0);
        JDF::JDFQueue queue = response.AppendQueue();
        queue.SetDeviceID(ConfigStore::GetAgentSenderID());
        queue.SetStatus(m_queues.GetQueueStatus(device));
        queue.SetQueueSize(static_cast<int>(rows.size()));
        const std::vector<std::wstring> devices = connector ? ReadAllDeviceIds().value() : std::vector{device};
        for (auto id = devices.rbegin(); id != devices.rend(); ++id)
            AppendQueueDevice(queue, *id, L"FrontEnd");
        for (const TicketTableRecord& row : rows)
            AppendListedEntry(queue, row);
        const std::string expected = whole.Write2UTF8String();
        ASSERT_GT(expected.size(), CSpooledText::MEMORY_LIMIT) << "the entries went to a file";
        // The JMF's time stamp and the Response's id aside.
        const std::string written = answer->written.substr(answer->written.find("<Queue "));
        const std::string built = expected.substr(expected.find("<Queue "));
        const size_t differs =
            std::mismatch(written.begin(), written.end(), built.begin(), built.end()).first - written.begin();
        EXPECT_TRUE(written == built) << "differs at byte " << differs << ": " << written.substr(differs, 80)
                                      << " instead of " << built.substr(std::min(differs, built.size()), 80);
        EXPECT_NE(written.find("job-&amp;&lt;&quot;\xc3\xa9-"), std::string::npos);
    }
}

// A HoldQueueEntry meets the printer taking the entry at the same time:
// the entry is held or running, never held over the running state, and
// the answer says which.
TEST_F(QueueTurnsTest, AnEntryCommandNeverStoresItsStateOverANewerOne)
{
    // The printer takes each entry as its command begins.
    SRace race = RaceCommand(JMF_HOLD_QUEUE_ENTRY, L"HoldQueueEntry", [](const std::wstring& id) {
        return Tickets()->ChangeJDFState(id, WAITING, RUNNING);
    });
    std::map<std::wstring, bool>& taken = race.taken;
    std::map<std::wstring, int>& holdCodes = race.codes;
    for (const std::wstring& id : race.ids)
    {
        SCOPED_TRACE(JDF::WString(id).GetUTF8String());
        EXPECT_NE(taken[id], holdCodes[id] == 0);
        EXPECT_EQ(StateOf(id), taken[id] ? RUNNING : HELD);
        if (taken[id])
        {
            EXPECT_EQ(holdCodes[id], 107);
        }
    }
}

TEST_F(QueueTurnsTest, ACommandThePrinterCannotCarryOutNeverLandsOnAJobBeingLoaded)
{
    struct SCase
    {
        JMF_Command_Type type;
        const wchar_t* name;
        int refusal;
    } cases[] = {{JMF_ABORT_QUEUE_ENTRY, L"AbortQueueEntry", 107},
                 {JMF_HOLD_QUEUE_ENTRY, L"HoldQueueEntry", 107},
                 {JMF_SUSPEND_QUEUE_ENTRY, L"SuspendQueueEntry", 107},
                 {JMF_REMOVE_QUEUE_ENTRY, L"RemoveQueueEntry", 106}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(JDF::WString(c.name).GetUTF8String());
        const std::wstring taken = AddEntry(WAITING);
        ASSERT_TRUE(TakeForPrinter(taken));
        EXPECT_EQ(Run(c.type, L"Command", c.name, L"<QueueEntryDef QueueEntryID=\"" + taken + L"\"/>")->ReturnCode(),
                  c.refusal);
        EXPECT_EQ(StateOf(taken), WAITING);
    }

    // The submission takes each entry as the command begins, so that it
    // lands anywhere between the command's read and its write: either the
    // command or the submission has it.
    for (const SCase& c : {cases[0], cases[3]})
    {
        SCOPED_TRACE(JDF::WString(c.name).GetUTF8String());
        const int accepted = c.type == JMF_ABORT_QUEUE_ENTRY ? ABORTED : REMOVED;
        SRace race = RaceCommand(c.type, c.name, TakeForPrinter);
        std::map<std::wstring, bool>& taken = race.taken;
        std::map<std::wstring, int>& codes = race.codes;
        for (const std::wstring& id : race.ids)
        {
            SCOPED_TRACE(JDF::WString(id).GetUTF8String());
            EXPECT_EQ(codes[id], taken[id] ? c.refusal : 0);
            EXPECT_EQ(StateOf(id), taken[id] ? WAITING : accepted);
        }
    }
}

// A finished entry is marked Removed as a waiting one is, its state kept in
// PREVSTATE: a start finishes a removal a crash cut short, and no printer
// event of the job writes over it meanwhile.
TEST_F(QueueTurnsTest, ARemovedFinishedEntryIsMarkedRemovedUntilItIsGone)
{
    for (const int finished : {TicketTask::State_Completed, TicketTask::State_Aborted})
    {
        SCOPED_TRACE(finished);
        const std::wstring id = AddEntry(finished);
        const std::unique_ptr<SAnswer> answer =
            Run(JMF_REMOVE_QUEUE_ENTRY, L"Command", L"RemoveQueueEntry", L"<QueueEntryDef QueueEntryID=\"" + id + L"\"/>");
        EXPECT_EQ(answer->ReturnCode(), 0);
        EXPECT_EQ(answer->EntryStatus(id), L"Removed");
        TicketTableRecord row;
        ASSERT_TRUE(Tickets()->GetTicketRecord(id, &row));
        EXPECT_EQ(row.m_state, REMOVED);
        EXPECT_EQ(row.m_prevState, finished);
        bool stays = false;
        ASSERT_TRUE(Tickets()->UpdatePrinterStatus(id, 12, L"Deleted", ABORTED, stays));
        EXPECT_TRUE(stays);
        EXPECT_EQ(StateOf(id), REMOVED);
    }
}

// An entry whose print server went away while it was being loaded may be
// partly on the printer: the commands are refused, and the answers that
// list the entry list it as QueueStatus does.
TEST_F(QueueTurnsTest, ARefusalListsAnEntryWaitingForItsPrintServerAsQueueStatusDoes)
{
    const std::wstring id = AddEntry(PENDING_RETURN, TicketTask::SERVER_OFFLINE);
    ASSERT_TRUE(Tickets()->ChangeTicketIf(id, [](const TicketTableRecord&, TicketTableRecord& change) {
        change.m_jdfSendStatus = TicketTask::Send_ToPrinter;
        return true;
    }));
    ASSERT_EQ(QueueStatus()->EntryStatus(id), L"Waiting");
    for (const auto& [type, name] : {std::pair{JMF_ABORT_QUEUE_ENTRY, L"AbortQueueEntry"},
                                     std::pair{JMF_SUSPEND_QUEUE_ENTRY, L"SuspendQueueEntry"}})
    {
        SCOPED_TRACE(JDF::WString(name).GetUTF8String());
        const std::unique_ptr<SAnswer> answer =
            Run(type, L"Command", name, L"<QueueEntryDef QueueEntryID=\"" + id + L"\"/>");
        EXPECT_EQ(answer->ReturnCode(), 107);
        EXPECT_EQ(answer->EntryStatus(id), L"Waiting");
        EXPECT_EQ(StateOf(id), PENDING_RETURN);
    }
}

// With the job database away an entry command cannot read its entry: it is
// refused as a failure (1), never as an entry that does not exist (105).
TEST_F(QueueTurnsTest, AnEntryCommandThatCannotReadItsEntryIsRefusedAsAFailureNotAsAMissingEntry)
{
    const std::wstring id = AddEntry(WAITING);
    const std::wstring def = L"<QueueEntryDef QueueEntryID=\"" + id + L"\"/>";
    const struct
    {
        JMF_Command_Type type;
        const wchar_t* name;
        std::wstring content;
    } commands[] = {
        {JMF_HOLD_QUEUE_ENTRY, L"HoldQueueEntry", def},
        {JMF_RESUME_QUEUE_ENTRY, L"ResumeQueueEntry", def},
        {JMF_SUSPEND_QUEUE_ENTRY, L"SuspendQueueEntry", def},
        {JMF_ABORT_QUEUE_ENTRY, L"AbortQueueEntry", def},
        {JMF_REMOVE_QUEUE_ENTRY, L"RemoveQueueEntry", def},
        {JMF_RESUBMIT_QUEUE_ENTRY, L"ResubmitQueueEntry",
         L"<ResubmissionParams QueueEntryID=\"" + id + L"\" URL=\"http://127.0.0.1:9/new.jdf\"/>"},
    };
    std::vector<int> codes;
    ASSERT_TRUE(TestDatabase::Stop());
    for (const auto& command : commands)
        codes.push_back(Run(command.type, L"Command", command.name, command.content)->ReturnCode());
    ASSERT_TRUE(TestDatabase::Start());

    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], 1) << JDF::WString(commands[i].name).GetUTF8String();
    EXPECT_EQ(StateOf(id), WAITING);
    EXPECT_TRUE(m_controller.Calls().empty());
    EXPECT_EQ(Run(JMF_HOLD_QUEUE_ENTRY, L"Command", L"HoldQueueEntry", L"<QueueEntryDef QueueEntryID=\"none\"/>")
                  ->ReturnCode(),
              105);
}
