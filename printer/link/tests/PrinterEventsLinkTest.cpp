// Printer events end to end: the job-server double publishes them, the
// adapter service hosted in this process hands them to its event servant,
// and the machine object passes the records to receivers of the test.

#include "MachineFactories.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "Polling.h"
#include "PrinterEventFactory.h"
#include "PrinterEventReports.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

using namespace MachineTest;
using namespace PrinterEvents;

namespace
{
// The servant lives as long as the process and keeps which jobs are
// printing, so each test prints jobs of its own.
class PrinterEventsLinkTest : public ::testing::Test
{
protected:
    // Pairs queueEntries[i] with jobIds[i] in the job map. The map is written before the machine
    // is created, and the receivers are registered before the login, so that no record of a test's
    // events can come ahead of them. A test calls this first: Emit() needs the control it sets.
    void Start(const std::vector<std::string>& queueEntries, const std::vector<int>& jobIds)
    {
        WriteJobMapFile(folder.File(""), queueEntries, jobIds);
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        machine = CreateMarloMachine(nullptr);
        machine->RegisterForJobEvents(&receivers);
        machine->RegisterForDeviceEvents(&receivers);
        std::wstring user, password;
        std::list<std::wstring> devices{L"Printer-1"};
        ASSERT_TRUE(machine->Login(user, password, devices));
    }
    // Runs before the fixture's members are destroyed, so the receivers outlive the machine that
    // holds pointers to them. If Start() failed early the pointer is still null, and deleting it
    // does nothing.
    void TearDown() override { delete machine; }

    template <typename Event>
    void Emit(const Event& event)
    {
        control->emit(AsAny(event), EventBit(event));
    }
    // Waits until every event emitted before has been handled: events are
    // delivered in order, and a printer state always reaches the device
    // receiver.
    void Sync()
    {
        // Read before the event goes out. Read afterwards, the count could already include the new
        // record, and the wait for a higher one would run out.
        const size_t devices = receivers.DeviceEvents();
        Emit(PrinterState(QvORB::Adapter::STATE_READY, {}));
        ASSERT_TRUE(WaitUntil([&] { return receivers.DeviceEvents() > devices; }));
    }
    // The record the event gave the job receiver; a failure and an empty
    // record when it gave none.
    template <typename Event>
    const EventData& EmitForJobEvent(const Event& event)
    {
        // Static, because the function returns a reference that has to stay valid after a failure.
        static const EventData none;
        const size_t jobs = receivers.JobEvents();
        Emit(event);
        Sync();
        // Sync() has returned, so a second record caused by the event would be counted by now. The
        // check therefore catches duplicates as well as a missing record.
        if (receivers.JobEvents() != jobs + 1)
        {
            ADD_FAILURE() << "not one job record";
            return none;
        }
        return *receivers.LastJobEvent();
    }

    CWorkingFolder folder;
    QvJobServerDouble::Control_var control;
    CRecordingReceivers receivers;
    IMachine* machine = nullptr;
};
} // namespace

TEST_F(PrinterEventsLinkTest, PublishedEventsReachTheReceiversAsTheirRecords)
{
    // Two entries, so that deleting job 12 can be seen to leave job 11 in the map.
    Start({"Q11", "Q12"}, {11, 12});
    // Holds the event as an Any because the rows carry different event types. The bit is stored
    // beside it, since EventBit() can no longer be chosen once the type is wrapped. With jobEvent
    // false the remaining expectations are unused.
    struct SRow
    {
        const char* what;
        CORBA::Any event;
        CORBA::ULong bit;
        bool jobEvent;
        int eventType;
        int jobState;
        int deviceJobStatus;
        std::wstring jdfStatus;
    };
    // The order matters: the checks after the loop index the records by it. Ticket states 3, 2 and
    // 4 come back as device job states 6, -1 and 11, and a percentage gives the same pair, 3 and
    // 6, as an active ticket.
    const SRow rows[] = {
        {"import processing", AsAny(Import(11, 7, 1)), Events::EVENT_IMPORT_STATE_CHANGED, false, 0, 0, 0, L""},
        {"import complete", AsAny(Import(11, 12, 1)), Events::EVENT_IMPORT_STATE_CHANGED, true, 0, 12, 3,
         L"Imported"},
        {"ticket active", AsAny(Ticket(11, 3)), Events::EVENT_TICKET_STATE_CHANGED, true, 2, 3, 6, L""},
        {"ticket pending", AsAny(Ticket(11, 2)), Events::EVENT_TICKET_STATE_CHANGED, true, 2, 2, -1, L""},
        {"ticket complete", AsAny(Ticket(11, 4)), Events::EVENT_TICKET_STATE_CHANGED, true, 2, 4, 11, L"Printed"},
        {"percentage", AsAny(Percentage(11, 45)), Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED, true, 2, 3, 6,
         L"45"},
        {"job deleted", AsAny(DataChange(12, 0, 2)), Events::EVENT_DATA_CHANGED, true, 3, -1, 12, L"Deleted"},
        {"import started", AsAny(Events::RTLImport{}), Events::EVENT_RTL_IMPORT, false, 0, 0, 0, L""},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const size_t jobs = receivers.JobEvents();
        control->emit(row.event, row.bit);
        Sync();
        // Stops the test here, because without a new record LastJobEvent() would be that of an
        // earlier row, or there would be none.
        ASSERT_EQ(receivers.JobEvents(), jobs + (row.jobEvent ? 1 : 0));
        if (!row.jobEvent)
            continue;
        const EventData* record = receivers.LastJobEvent();
        EXPECT_EQ(record->eventType, row.eventType);
        EXPECT_EQ(record->jobState, row.jobState);
        EXPECT_EQ(record->deviceJobStatus, row.deviceJobStatus);
        EXPECT_EQ(record->str_JDFStatus, row.jdfStatus);
    }
    EXPECT_EQ(receivers.JobEvent(0)->queueEntryID, L"Q11");
    // Index 4 is the percentage: the first row gives no record, so import complete is 0, the three
    // tickets are 1 to 3, and the deletion is 5.
    EXPECT_EQ(receivers.JobEvent(4)->percentComplete, 45);
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"Q12");
    EXPECT_TRUE(receivers.LastJobEvent()->jobDeleted);
    // The deletion must also reach the id map on disk, not just the record.
    const std::string idMap = ReadFile(folder.File("PrintBridgeData.xml"));
    EXPECT_EQ(idMap.find("Q12"), std::string::npos) << idMap;
    EXPECT_NE(idMap.find("Q11"), std::string::npos);

    const size_t devices = receivers.DeviceEvents();
    Emit(PrinterState(QvORB::Adapter::STATE_DOOR_OPEN, {"Front door"}));
    // Waits on the count directly, since Sync() would send a ready state of its own, whose record
    // would then be the last one.
    ASSERT_TRUE(WaitUntil([&] { return receivers.DeviceEvents() > devices; }));
    const EventData* printer = receivers.LastDeviceEvent();
    EXPECT_EQ(printer->eventType, 4);
    EXPECT_EQ(printer->printerState.state, QvORB::Adapter::STATE_DOOR_OPEN);
    EXPECT_EQ(printer->deviceId, L"Printer-1");
}

TEST_F(PrinterEventsLinkTest, APrintedJobReportsItsConsumptionOncePerActiveReport)
{
    Start({"Q21", "Q22"}, {21, 22});
    // The active ticket opens the job's account. The images that follow must give one job record
    // apiece, or EmitForJobEvent() fails the test.
    EmitForJobEvent(Ticket(21, 3));
    EmitForJobEvent(Image(21, 1.5, 2.0, {{"C", 100}, {"K", 10}}));
    EmitForJobEvent(Image(21, 2.0, 3.0, {{"C", 200}, {"K", 20}}));
    EmitForJobEvent(Image(21, 2.5, 4.0, {{"C", 300}, {"K", 30}}));
    const EventData* report = &EmitForJobEvent(Ticket(21, 0));
    EXPECT_EQ(report->queueEntryID, L"Q21");
    EXPECT_EQ(report->jobState, 4);
    EXPECT_EQ(report->deviceJobStatus, 11);
    EXPECT_EQ(report->percentComplete, 100);
    // Image lengths 1.5 + 2.0 + 2.5 make 6.0, and 6.0 * 72 is 432. The printed media is 2.0 + 3.0
    // + 4.0 = 9.0, and three images at the default 30 seconds give 90.
    EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 432.0);
    EXPECT_DOUBLE_EQ(report->mediaConsumption, 9.0);
    EXPECT_DOUBLE_EQ(report->timeDuration, 90.0);
    ASSERT_EQ(report->inkCount, 2);
    EXPECT_EQ(report->inkConsumption[0].name, "Cyan");
    // Summed per ink over the images: 100 + 200 + 300 for "C" and 10 + 20 + 30 for "K".
    EXPECT_DOUBLE_EQ(report->inkConsumption[0].value, 600.0);
    EXPECT_EQ(report->inkConsumption[1].name, "Black");
    EXPECT_DOUBLE_EQ(report->inkConsumption[1].value, 60.0);
    EXPECT_DOUBLE_EQ(report->inkWastage[0].value, 0.0);

    EXPECT_EQ(EmitForJobEvent(Ticket(21, 0)).jobState, 0) << "finished twice, reported once";

    // Active twice (paused and resumed), finished twice: one report; a
    // reprint is reported again, canceled.
    EmitForJobEvent(Ticket(22, 3));
    EmitForJobEvent(Ticket(22, 3));
    EmitForJobEvent(Image(22, 1.0, 1.0, {{"K", 5}}));
    EXPECT_EQ(EmitForJobEvent(Ticket(22, 0)).jobState, 4);
    EXPECT_EQ(EmitForJobEvent(Ticket(22, 0)).jobState, 0) << "a print ends once";
    EmitForJobEvent(Ticket(22, 3));
    EmitForJobEvent(Image(22, 1.0, 1.0, {{"K", 5}}, true));
    const EventData* canceled = &EmitForJobEvent(Ticket(22, 0));
    EXPECT_EQ(canceled->jobState, 5);
    EXPECT_EQ(canceled->deviceJobStatus, 9);
    EXPECT_TRUE(canceled->jobCanceled);
    ASSERT_EQ(canceled->inkCount, 1);
    // A canceled image's ink is reported as wastage. The value is 5.0 and not 10.0, so the 5.0 of
    // the job's first print was not carried into the reprint.
    EXPECT_DOUBLE_EQ(canceled->inkWastage[0].value, 5.0);
    EXPECT_EQ(EmitForJobEvent(Ticket(22, 0)).jobState, 0) << "no active report left";
}

TEST_F(PrinterEventsLinkTest, AnImageWithAnInkCountBeyondItsArrayIsClamped)
{
    Start({"Q31"}, {31});
    EmitForJobEvent(Ticket(31, 3));
    Events::PrintingImageComplete image = Image(31, 1.0, 1.0, std::vector<SInk>(16, {"M", 2.0}));
    // Overrides the 16 that Image() set, leaving 16 filled entries and a count far beyond them.
    // The entries share one ink name, yet the report is to keep 16 separate ones, the last still
    // readable at index 15.
    image.inkCount = 400;
    EmitForJobEvent(image);
    const EventData* report = &EmitForJobEvent(Ticket(31, 0));
    ASSERT_EQ(report->inkCount, 16);
    EXPECT_EQ(report->inkConsumption[15].name, "Magenta");
    EXPECT_DOUBLE_EQ(report->inkConsumption[15].value, 2.0);
}

TEST_F(PrinterEventsLinkTest, EightJobsPrintedAtOnceKeepTheirConsumptionApart)
{
    std::vector<std::string> queueEntries;
    std::vector<int> jobs;
    for (int job = 41; job <= 48; ++job)
    {
        queueEntries.push_back("Q" + std::to_string(job));
        jobs.push_back(job);
    }
    Start(queueEntries, jobs);

    // Interleaved: job 40 + n prints n images of n inches.
    for (int job : jobs)
        Emit(Ticket(job, 3));
    // Round by round, a job drops out once it has printed its share: job 43 prints in rounds 1 to
    // 3, job 48 in all 8. Neighbouring images thus belong to different jobs while several are
    // active.
    for (int round = 1; round <= 8; ++round)
        for (int job : jobs)
            if (job - 40 >= round)
                Emit(Image(job, job - 40, 1.0, {{"Y", 1.0 * job}, {"c", 1.0}}));
    for (int job : jobs)
        Emit(Ticket(job, 0));
    // One wait is enough for the whole batch, because events are delivered in order and this one
    // is sent last.
    Sync();

    std::map<std::wstring, const EventData*> reports = CompletedReports(receivers);
    ASSERT_EQ(reports.size(), 8u);
    for (int job : jobs)
    {
        SCOPED_TRACE(job);
        const int images = job - 40;
        const EventData* report = reports[L"Q" + std::to_wstring(job)];
        // For job 43, three images of 3 inches give 72 * 3 * 3 = 648, printed media 3 * 1.0 = 3,
        // yellow 43 * 3 = 129 and light cyan 3. The yellow amount depends on the job number, so
        // ink booked to a wrong job shows.
        EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 72.0 * images * images);
        EXPECT_DOUBLE_EQ(report->mediaConsumption, images);
        ASSERT_EQ(report->inkCount, 2);
        EXPECT_EQ(report->inkConsumption[0].name, "Yellow");
        EXPECT_DOUBLE_EQ(report->inkConsumption[0].value, 1.0 * job * images);
        EXPECT_EQ(report->inkConsumption[1].name, "LightCyan");
        EXPECT_DOUBLE_EQ(report->inkConsumption[1].value, images);
    }
}
