// Printer events through the machine object: the state table, the queue
// entry id from the job map, the media product id of consumption reports,
// job deletion, and records that reach no receiver: device records are
// dropped, job records wait for the next receiver.

#include "LogCapture.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "Polling.h"
#include "UnreceivedJobEvents.h"

#include <gtest/gtest.h>

using namespace MachineTest;

namespace
{
// Where a row's record has to arrive. NONE means that neither the job nor the device count may
// grow.
enum class Receiver { JOB, DEVICE, NONE };

// The fields up to queueUID are fed into the event, with -1 for a value the row does not use.
// Those after receiver are the expected result, and they are compared just for rows that go to the
// job receiver.
struct SStateRow
{
    int eventType;
    int jobState;
    int dataCategory;
    int dataChangeType;
    int queueUID;
    Receiver receiver;
    int deviceJobStatus;
    const wchar_t* jdfStatus;
    bool imagePrinted;
    bool jobCanceled;
    bool jobDeleted;
};

// Printer job 7 belongs to queue entry Q7 (read from the job id-map file);
// job 99 is unknown.
const SStateRow STATE_TABLE[] = {
    // import state
    {0, 2, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 3, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 4, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 7, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 8, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 5, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {0, 12, -1, -1, 7, Receiver::JOB, 3, L"Imported", false, false, false},
    {0, 12, -1, -1, 99, Receiver::JOB, -1, L"", false, false, false},
    {0, 13, -1, -1, 7, Receiver::JOB, 4, L"Stop", false, false, false},
    {0, 14, -1, -1, 7, Receiver::JOB, 4, L"Error", false, false, false},
    {0, 15, -1, -1, 7, Receiver::JOB, 4, L"Error", false, false, false},
    {0, 16, -1, -1, 7, Receiver::JOB, 4, L"Error", false, false, false},
    {0, 18, -1, -1, 7, Receiver::JOB, 4, L"Error", false, false, false},
    {0, 0, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 1, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 6, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 9, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 10, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 11, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 17, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    {0, 19, -1, -1, 7, Receiver::JOB, 4, L"Import Error", false, false, false},
    // a record without a job state is no job event
    {0, -1, -1, -1, 7, Receiver::NONE, -1, L"", false, false, false},
    // image completed
    {1, 3, -1, -1, 7, Receiver::JOB, 6, L"Image Printed", true, false, false},
    {1, 4, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    // job progress (the servant's text stays for state 3)
    {2, 0, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {2, 1, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {2, 2, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {2, 7, -1, -1, 7, Receiver::JOB, -1, L"", false, false, false},
    {2, 3, -1, -1, 7, Receiver::JOB, 6, L"", true, false, false},
    {2, 4, -1, -1, 7, Receiver::JOB, 11, L"Printed", false, false, false},
    {2, 5, -1, -1, 7, Receiver::JOB, 9, L"Canceled", false, true, false},
    {2, 6, -1, -1, 7, Receiver::JOB, 4, L"Print Error", false, false, false},
    {2, 8, -1, -1, 7, Receiver::JOB, 4, L"Print Error", false, false, false},
    {2, 30, -1, -1, 7, Receiver::JOB, 4, L"Print Error", false, false, false},
    // data changed: category 0 is a job event, 2 goes nowhere
    {3, -1, 0, 1, 7, Receiver::JOB, -1, L"", false, false, false},
    {3, -1, 0, 2, 99, Receiver::JOB, 12, L"Deleted", false, false, true},
    {3, -1, 2, 2, 7, Receiver::NONE, -1, L"", false, false, false},
    // printer state
    {4, -1, -1, -1, -1, Receiver::DEVICE, -1, L"", false, false, false},
    // none
    {5, -1, -1, -1, 7, Receiver::NONE, -1, L"", false, false, false},
    {5, 4, -1, -1, 7, Receiver::NONE, -1, L"", false, false, false},
};

class MachineEventsTest : public ::testing::Test
{
protected:
    // Both map files are written before the machine object exists, as it reads them when it
    // starts. Receivers are left to Register, because some tests need events to arrive while
    // nobody listens. "0" is deliberately a known product id here; MachineMediaChoiceTest covers
    // the case where it is not.
    void SetUp() override
    {
        WriteJobMapFile(folder.File(""), {"Q7", "Q8"}, {7, 8});
        WriteMediaMapFile(folder.File(""), {"P1", "0"}, {11, 12});
        machine = CMarloMachine::GetInstance();
    }
    // Ends the machine object before receivers, which is declared later, is destroyed and leaves
    // it with a dangling pointer.
    void TearDown() override { machine.reset(); }

    void Register()
    {
        machine->RegisterForJobEvents(&receivers);
        machine->RegisterForDeviceEvents(&receivers);
    }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
    CRecordingReceivers receivers;
};
} // namespace

TEST_F(MachineEventsTest, EveryRowOfTheStateTableReachesItsReceiver)
{
    Register();
    std::wstring loginDevice = L"Printer-1";
    std::wstring user, password;
    // The rows share one machine object, so their order counts. Job 7's import row expecting
    // "Imported" stands before the rows that set it printing, as an import event after that has no
    // status. The row that really deletes a job uses 99, because deleting 7 would unmap it and
    // leave the rows after it without Q7.
    for (const SStateRow& row : STATE_TABLE)
    {
        SCOPED_TRACE(testing::Message() << "eventType " << row.eventType << " jobState " << row.jobState
                                        << " category " << row.dataCategory << " job " << row.queueUID);
        // The receivers collect over the whole table, so a row is judged by how much the counts
        // grew.
        const size_t jobsBefore = receivers.JobEvents();
        const size_t devicesBefore = receivers.DeviceEvents();
        auto* data = new EventData;
        data->eventType = row.eventType;
        data->jobState = row.jobState;
        data->dataCategory = row.dataCategory;
        data->dataChangeType = row.dataChangeType;
        data->queueUID = row.queueUID;
        machine->ForwardEventData(data);

        EXPECT_EQ(receivers.JobEvents() - jobsBefore, row.receiver == Receiver::JOB ? 1u : 0u);
        EXPECT_EQ(receivers.DeviceEvents() - devicesBefore, row.receiver == Receiver::DEVICE ? 1u : 0u);
        // Without a new job event, LastJobEvent would still return that of an earlier row, and the
        // checks below would compare the wrong record.
        if (row.receiver != Receiver::JOB)
            continue;
        const EventData* forwarded = receivers.LastJobEvent();
        EXPECT_EQ(forwarded->deviceJobStatus, row.deviceJobStatus);
        EXPECT_EQ(forwarded->str_JDFStatus, row.jdfStatus);
        EXPECT_EQ(forwarded->imagePrinted, row.imagePrinted);
        EXPECT_EQ(forwarded->jobCanceled, row.jobCanceled);
        EXPECT_EQ(forwarded->jobDeleted, row.jobDeleted);
        EXPECT_EQ(forwarded->queueEntryID, row.queueUID == 7 ? L"Q7" : L"");
    }
}

TEST_F(MachineEventsTest, ProgressKeepsTheServantsPercentageText)
{
    Register();
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 3;
    data->queueUID = 8;
    // The table's row for type 2 and state 3 sends no text and expects none back. This one shows
    // that a text which is there passes through unchanged, where other states replace it with a
    // fixed one such as "Printed".
    data->str_JDFStatus = L"45";
    machine->ForwardEventData(data);
    ASSERT_NE(receivers.LastJobEvent(), nullptr);
    EXPECT_EQ(receivers.LastJobEvent()->str_JDFStatus, L"45");
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"Q8");
}

TEST_F(MachineEventsTest, JobIdsAreCutTo16Bits)
{
    Register();
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 4;
    // 65543 is 0x10007 and its low 16 bits are 7, so the event is taken for printer job 7 and gets
    // its entry, Q7.
    data->queueUID = 7 + 65536;
    machine->ForwardEventData(data);
    ASSERT_NE(receivers.LastJobEvent(), nullptr);
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"Q7");
}

TEST_F(MachineEventsTest, APrinterStateEventCarriesTheLoginDeviceAndIsLoggedPerText)
{
    Register();
    CLogCapture log;
    auto* data = new EventData;
    data->eventType = 4;
    data->printerState.state = QvORB::Adapter::STATE_PAUSED;
    // The sequence gets its length first, since assigning to an element beyond the length is not
    // allowed. Each of the two texts is expected as a log line of its own.
    data->printerState.statusDetails.length(2);
    data->printerState.statusDetails[0] = "Paused";
    data->printerState.statusDetails[1] = "Door";
    machine->ForwardEventData(data);
    ASSERT_EQ(receivers.DeviceEvents(), 1u);
    EXPECT_TRUE(log.Contains(L"Printer State is :=  Paused"));
    EXPECT_TRUE(log.Contains(L"Printer State is :=  Door"));
    // A printer state belongs to no job, so the entry id in this line is empty and the status
    // stays at -1.
    EXPECT_TRUE(log.Contains(L"eventData->queueEntryID :=  , Status of Job is -1"));

    auto* reserved = new EventData;
    reserved->eventType = 4;
    reserved->printerState.state = QvORB::Adapter::STATE_RESERVED_16;
    machine->ForwardEventData(reserved);
    // Still the one event from above: the reserved state was dropped and not delivered as a
    // second.
    EXPECT_EQ(receivers.DeviceEvents(), 1u) << "states from 16 on reach no receiver";
}

TEST_F(MachineEventsTest, AConsumptionReportNamesTheMediaTheJDFSideKnows)
{
    Register();
    // States 4 and 5 end a job and so make a consumption report, while 2 does not and leaves
    // mediaProductId empty. An id the media map does not know is passed on as it is; "0" is the
    // one value for which the media name can step in, and in this fixture it is a known id.
    struct SCase
    {
        int jobState;
        const char* integrationId;
        const char* expected;
    } const cases[] = {
        {4, "P1", "P1"},       // a known product id
        {5, "0", "0"},         // "0" that is a known product id
        {4, "X", "X"},         // unknown, not "0"
        {4, "", ""},           // unknown, not "0"
        {2, "P1", ""},         // not a consumption report
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.integrationId);
        auto* data = new EventData;
        data->eventType = 2;
        data->jobState = c.jobState;
        data->queueUID = 99; // a report of its own, not one of the book
        data->mediaIntegrationId = c.integrationId;
        data->mediaName = "Vinyl";
        machine->ForwardEventData(data);
        EXPECT_EQ(receivers.LastJobEvent()->mediaProductId, c.expected);
    }
}

TEST(MachineMediaChoiceTest, AnUnknownZeroIntegrationIdReportsTheMediaName)
{
    // The folder stays without a media map file, so "0" is unknown here. That is the difference
    // from the fixture above, where the same id is reported as "0".
    CWorkingFolder folder;
    auto machine = CMarloMachine::GetInstance();
    CRecordingReceivers receivers;
    machine->RegisterForJobEvents(&receivers);
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 5;
    data->mediaIntegrationId = "0";
    data->mediaName = "Vinyl";
    machine->ForwardEventData(data);
    ASSERT_NE(receivers.LastJobEvent(), nullptr);
    EXPECT_EQ(receivers.LastJobEvent()->mediaProductId, "Vinyl");
}

TEST_F(MachineEventsTest, ADeletedJobLeavesTheMapTheFileAndItsConsumptionRecord)
{
    Register();
    // Shows that the job was known to begin with, so the opposite answer after the deletion means
    // something.
    EXPECT_TRUE(machine->KnowsPrinterJob(7));
    auto* data = new EventData;
    data->eventType = 3;
    data->dataCategory = 0;
    data->dataChangeType = 2;
    data->queueUID = 7;
    machine->ForwardEventData(data);

    ASSERT_NE(receivers.LastJobEvent(), nullptr);
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 12);
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"Q7") << "the queue entry id is filled before the removal";
    EXPECT_FALSE(machine->KnowsPrinterJob(7));
    const std::string file = ReadFile(folder.File("PrintBridgeData.xml"));
    // The brackets make each search match a whole element text: ">7<" does not match ">Q7<", so
    // the entry and its printer job are checked separately. Q8 has to remain, which shows that the
    // file was updated and not emptied.
    EXPECT_EQ(file.find(">Q7<"), std::string::npos) << file;
    EXPECT_EQ(file.find(">7<"), std::string::npos) << file;
    EXPECT_NE(file.find(">Q8<"), std::string::npos) << file;

    auto* later = new EventData;
    // A late end for the deleted job still reaches the receiver, but with nothing to map it to its
    // entry id is empty.
    later->eventType = 2;
    later->jobState = 4;
    later->queueUID = 7;
    machine->ForwardEventData(later);
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"") << "the job is no longer known";
}

TEST_F(MachineEventsTest, DeviceRecordsThatReachNoReceiverAreDeleted)
{
    // No receiver registered: the device record is freed (LeakSanitizer
    // checks) and never reaches a receiver registered later.
    auto* device = new EventData;
    device->eventType = 4;
    machine->ForwardEventData(device);
    // A null record is ignored, both without a crash and without an event.
    machine->ForwardEventData(nullptr);
    // Registering comes last on purpose: a record that had been kept would be handed over now, so
    // a count of zero proves that the device record was dropped.
    Register();
    EXPECT_EQ(receivers.JobEvents() + receivers.DeviceEvents(), 0u);
}

TEST_F(MachineEventsTest, JobEventsThatReachNoReceiverGoToTheNextOneInOrder)
{
    // A lost link unregisters the watchers and replaces the machine object
    // before the new watchers register: a job's last events may come then.
    auto forward = [this](int eventType, int jobState, int queueUID) {
        auto* data = new EventData;
        data->eventType = eventType;
        data->jobState = jobState;
        data->queueUID = queueUID;
        if (jobState == 4)
        {
            // inkCount has to match the length of both arrays, as it is the one thing that tells a
            // reader how far they go. The record owns them, so no test deletes them.
            data->inkCount = 2;
            data->inkConsumption = new EventData::INK[2];
            data->inkWastage = new EventData::INK[2];
        }
        machine->ForwardEventData(data);
    };
    forward(2, 3, 7);
    forward(1, 3, 99);
    // The machine object that took the first two events is gone, so they must be waiting outside
    // it to reach a receiver of the next one.
    machine.reset();
    machine = CMarloMachine::GetInstance();
    // The third event reaches the new object before anybody registers and has to queue behind the
    // two older ones.
    forward(2, 4, 99);
    Register();
    // Sent after the registration, so it arrives as the fourth. The waiting three must have been
    // handed over first.
    forward(2, 5, 99);

    ASSERT_EQ(receivers.JobEvents(), 4u);
    const std::pair<int, int> expected[] = {{2, 3}, {1, 3}, {2, 4}, {2, 5}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(receivers.JobEvent(i)->eventType, receivers.JobEvent(i)->jobState), expected[i])
            << i;
    EXPECT_EQ(receivers.JobEvent(0)->queueEntryID, L"Q7") << "mapped by the machine object it reached";

    machine->RegisterForJobEvents(nullptr);
    CRecordingReceivers next;
    machine->RegisterForJobEvents(&next);
    EXPECT_EQ(next.JobEvents(), 0u) << "each record goes to one receiver";
}

TEST_F(MachineEventsTest, AtMostTheLimitOfUnreceivedJobEventsWaitsAndTheOldestGoFirst)
{
    CLogCapture log(0);
    // The <= makes this one event more than fits. percentComplete serves as a running number from
    // 0 to KEPT_LIMIT.
    for (size_t i = 0; i <= UnreceivedJobEvents::KEPT_LIMIT; ++i)
    {
        auto* data = new EventData;
        data->eventType = 2;
        data->jobState = 0;
        data->queueUID = 99;
        data->percentComplete = static_cast<int>(i);
        machine->ForwardEventData(data);
    }
    Register();
    ASSERT_EQ(receivers.JobEvents(), UnreceivedJobEvents::KEPT_LIMIT);
    // Number 0 was dropped to make room, so the oldest left is 1 and the newest is KEPT_LIMIT,
    // with exactly KEPT_LIMIT events in between and at the ends.
    EXPECT_EQ(receivers.JobEvent(0)->percentComplete, 1);
    EXPECT_EQ(receivers.LastJobEvent()->percentComplete, static_cast<int>(UnreceivedJobEvents::KEPT_LIMIT));
    // Job 99 has no queue entry, which is why nothing stands between "queue entry " and the
    // bracket.
    EXPECT_TRUE(log.Contains(L"the oldest kept one (printer job 99, queue entry ) is dropped"));
}

TEST_F(MachineEventsTest, EveryMappedPrinterJobHasARecordInTheBook)
{
    EXPECT_TRUE(machine->KnowsPrinterJob(8));
    // 65544 has the low 16 bits 8, the same cut that incoming events get, so a lookup and an event
    // agree on the job.
    EXPECT_TRUE(machine->KnowsPrinterJob(8 + 65536)) << "ids agreeing in their low 16 bits share a record";
    EXPECT_FALSE(machine->KnowsPrinterJob(99));
}

TEST_F(MachineEventsTest, TheOperationsWithoutEffectAnswerAsFixed)
{
    std::wstring entry = L"Q7";
    // Values the call would hardly set by itself: finding them unchanged shows that GetJobStatus
    // returns true without writing to its output arguments. Callers must therefore initialise both
    // and cannot take true as a sign of a fresh status.
    int status = 42;
    std::wstring text = L"kept";
    EXPECT_TRUE(machine->GetJobStatus(entry, status, text));
    EXPECT_EQ(status, 42);
    EXPECT_EQ(text, L"kept");
    // The answer is the same fixed text for a mapped job and for a negative id, so it says nothing
    // about which entry a printer job belongs to.
    EXPECT_EQ(machine->GetQueueEntryId(7), L"1");
    EXPECT_EQ(machine->GetQueueEntryId(-3), L"1");
    EXPECT_EQ(machine->GetMachineJob(entry), nullptr);
    EXPECT_TRUE(machine->IsServerReady());
    EXPECT_EQ(machine->RegisterForJobEvents(nullptr), 0);
    EXPECT_EQ(machine->RegisterForDeviceEvents(nullptr), 0);

    Register();
    std::wstring first, second;
    // None of these calls has an effect that shows: no event goes out, and even after DeleteJob
    // the entry is still in the job map file. A job leaves the map through the printer's own
    // deletion event instead.
    machine->DeleteJob(entry);
    machine->HoldJob(entry);
    machine->ResumeJob(entry);
    machine->SuspendJob(entry);
    machine->AbortJob(entry);
    machine->DoAction(entry, 0);
    machine->AddRun(first, second, L"x");
    machine->RemoveRun(first, second);
    EXPECT_EQ(receivers.JobEvents() + receivers.DeviceEvents(), 0u) << "they report nothing";
    EXPECT_NE(ReadFile(folder.File("PrintBridgeData.xml")).find(">Q7<"), std::string::npos);
}

// The stop's logout: what the machine object took before it reaches the
// receivers before the logout returns; afterwards no import starts, the
// printer counts as away so the entry waits for it, and device events are
// refused, but the printer's job events are still taken: applied while the
// watchers are registered, and once they are gone an entry's end is kept
// in the printer job book and handed on once by the next start.
TEST_F(MachineEventsTest, AfterTheLogoutJobEventsAreTakenAndAnEndNoWatcherTookGoesOnAtTheNextStart)
{
    Register();
    const auto progress = [](int percent) {
        auto* data = new EventData;
        data->eventType = 2;
        data->jobState = 3;
        data->percentComplete = percent;
        data->queueUID = 7;
        return data;
    };
    // With false as the second argument the call is not counted on to have delivered its event.
    // Nothing is checked before Logout returns, which has to hand on whatever is still waiting.
    for (int percent : {10, 20, 30})
        machine->ForwardEventData(progress(percent), false);
    CLogCapture log(3);
    machine->Logout();
    ASSERT_EQ(receivers.JobEvents(), 3u) << "every event taken was handed on before the logout returned";

    // Logout does not close the way for job events: with the watchers still registered, this one
    // is delivered at once as the fourth.
    machine->ForwardEventData(progress(40));
    EXPECT_EQ(receivers.JobEvents(), 4u) << "taken after the logout";
    auto* device = new EventData;
    device->eventType = 4;
    machine->ForwardEventData(device);
    EXPECT_EQ(receivers.DeviceEvents(), 0u);
    EXPECT_TRUE(log.Contains(L"the printer's device event 4 is not taken"));
    std::wstring entry = L"Q9";
    // The import is refused with false and a log line naming the entry. No job event comes of it,
    // so the entry is not reported as failed.
    EXPECT_FALSE(machine->LoadJob(nullptr, entry));
    EXPECT_TRUE(log.Contains(L"queue entry Q9 is not imported"));
    EXPECT_FALSE(machine->IsConnectionValid());

    // The watchers stop; the printer ends the job.
    machine->RegisterForJobEvents(nullptr);
    // From here on there is no one to take an event, so the end sent next can survive only in the
    // book.
    machine->RegisterForDeviceEvents(nullptr);
    auto* end = new EventData;
    end->eventType = 2;
    // Job 7 is the one printer job of Q7, so its state 4 is also the end of the entry and not just
    // progress. The progress events above had already set it printing.
    end->jobState = 4;
    end->queueUID = 7;
    end->inkCount = 2;
    end->inkConsumption = new EventData::INK[2];
    end->inkWastage = new EventData::INK[2];
    machine->ForwardEventData(end);
    EXPECT_TRUE(log.Contains(L"printer job 7 (queue entry Q7) is kept in the printer job book for the next start"));
    // A second logout is allowed and must leave the kept end in place.
    machine->Logout();

    // The old object has to be gone before GetInstance is called again, so that a new one starts
    // and finds the end in the book.
    machine.reset();
    CRecordingReceivers next;
    machine = CMarloMachine::GetInstance();
    machine->RegisterForJobEvents(&next);
    // The end goes on from the delivery's own thread.
    ASSERT_TRUE(WaitUntil([&] { return next.JobEvents() > 0; }));
    // Other job events could arrive as well, so those of Q7 with status 11 are counted instead of
    // comparing the total.
    size_t ends = 0;
    for (size_t i = 0; i < next.JobEvents(); ++i)
        if (next.JobEvent(i)->queueEntryID == L"Q7" && next.JobEvent(i)->deviceJobStatus == 11)
            ++ends;
    EXPECT_EQ(ends, 1u) << "the end goes on once";
    // Three events before the logout and one after it: the old receiver was unregistered before
    // the end came and never saw it.
    EXPECT_EQ(receivers.JobEvents(), 4u);
    // next is local and goes before TearDown releases the machine object, so it has to be
    // unregistered while it still exists.
    machine->RegisterForJobEvents(nullptr);
}
