// Job-server events through the event servant's handling to the receivers
// registered on the machine object: what each kind forwards, the lines it
// writes, the end-of-printing report and concurrent events.

#include "AdapterEventHandler.h"
#include "LogCapture.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "PrinterEventFactory.h"
#include "PrinterEventReports.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace MachineTest;
using namespace PrinterEvents;

namespace
{
// Printer jobs 7 and 8 belong to queue entries Q7 and Q8, each with a
// consumption record; job 99 is unknown.
class AdapterEventHandlerTest : public ::testing::Test
{
protected:
    // The job map is written before the machine object is fetched, so that the object starts out
    // knowing both jobs. Entries pair up by position: Q7 with 7, Q8 with 8. The same receivers
    // object takes job and device events, but counts them apart.
    void SetUp() override
    {
        WriteJobMapFile(folder.File(""), {"Q7", "Q8"}, {7, 8});
        machine = CMarloMachine::GetInstance();
        machine->RegisterForJobEvents(&receivers);
        machine->RegisterForDeviceEvents(&receivers);
    }
    // Gives up the fixture's share while the receivers still exist. Members are destroyed in
    // reverse order, so without this the receivers, which the machine was given by address, would
    // go before that share.
    void TearDown() override { machine.reset(); }

    // The event through the handler; the lines it wrote.
    template <typename Event>
    std::string Send(const Event& event)
    {
        // Emptied first, so the returned text holds the lines of this event alone.
        trace.str(std::string());
        handler.HandleSubscription(AsAny(event));
        return trace.str();
    }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
    CRecordingReceivers receivers;
    std::ostringstream trace;
    // Declared after trace because it is built on that stream and must be destroyed before it.
    CAdapterEventHandler handler{trace};
};

// NONE stands for an event that may write lines but must reach neither kind of receiver.
enum class Receiver { JOB, DEVICE, NONE };

// One event with the record and lines expected from it. For Receiver::NONE the record fields are
// mere fillers, since the loop leaves the row before comparing them.
struct SForwardRow
{
    const char* what;
    CORBA::Any event;
    Receiver receiver;
    int eventType;
    int jobState;
    int queueUID;
    // In these rows -1 goes with an empty jdfStatus: the event is forwarded, but without a device
    // job status.
    int deviceJobStatus;
    std::wstring jdfStatus;
    std::string lines;
};
} // namespace

// Sends the rows through one handler and one machine object, so state carries over from row to
// row. Deleting job 8 therefore comes after every other row that uses it, and no row reports a
// ticket as active, which keeps the inactive ticket row free of a consumption report.
TEST_F(AdapterEventHandlerTest, EachEventKindIsForwardedAsItsRecordWithItsLines)
{
    Events::RTLImport rtl;
    rtl.fileName = "job.rtl";
    rtl.path = "/spool";
    rtl.transactionId = 1;
    rtl.printQueueId = 2;
    rtl.printImageId = 3;
    rtl.printComponentId = 4;
    // A plain number in the Any matches no event kind, so the handler must neither write nor
    // forward anything.
    CORBA::Any notAnEvent;
    notAnEvent <<= static_cast<CORBA::Long>(12);

    // Import rows show that the stage alone does not decide forwarding: stage 7 with status 1 only
    // writes lines, while stages 4 and 5 with status 0 reach the job receiver. In the percentage
    // row the total, 45, is forwarded and not the 10 of the current copy; a negative total is
    // written out but not forwarded.
    const SForwardRow rows[] = {
        {"import started", AsAny(rtl), Receiver::NONE, 0, 0, 0, 0, L"",
         "Import started: Filename/path: /spool/job.rtl TransactionID: 1 PrintQueueID: 2 PrintImageID: 3 "
         "PrintComponentID: 4\n"},
        {"import processing", AsAny(Import(7, 7, 1)), Receiver::NONE, 0, 0, 0, 0, L"",
         "Import state changed:  TransactionID: 40 Stage: 7 Status: 1\nPREPROC_PROCESSING \n"},
        {"import stage without a line", AsAny(Import(7, 6, 1)), Receiver::NONE, 0, 0, 0, 0, L"",
         "Import state changed:  TransactionID: 40 Stage: 6 Status: 1\n"},
        {"import complete", AsAny(Import(7, 12, 1)), Receiver::JOB, 0, 12, 7, 3, L"Imported",
         "Import state changed:  TransactionID: 40 Stage: 12 Status: 1\nPREPROC_COMPLETE \n"},
        {"import status 0", AsAny(Import(8, 4, 0)), Receiver::JOB, 0, 4, 8, -1, L"",
         "Import state changed:  TransactionID: 40 Stage: 4 Status: 0\nPREPROC_FILEMOVE \n"},
        {"compile status 0", AsAny(Import(8, 5, 0)), Receiver::JOB, 0, 5, 8, -1, L"",
         "Import state changed:  TransactionID: 40 Stage: 5 Status: 0\nPREPROC_COMPILE \n"},
        {"import failed", AsAny(Import(8, 18, 2)), Receiver::JOB, 0, 18, 8, 4, L"Error",
         "Import state changed:  TransactionID: 40 Stage: 18 Status: 2\nPREPROC_FAILED \n"},
        {"import canceled", AsAny(Import(8, 13, 1)), Receiver::JOB, 0, 13, 8, 4, L"Stop",
         "Import state changed:  TransactionID: 40 Stage: 13 Status: 1\nPREPROC_CANCELED \n"},
        {"printer state", AsAny(PrinterState(QvORB::Adapter::STATE_PRINTING, {"Head 1"})), Receiver::DEVICE, 4, -1,
         -1, -1, L"", "Printer State Changed to3"},
        {"ticket pending", AsAny(Ticket(7, 2)), Receiver::JOB, 2, 2, 7, -1, L"",
         "Ticket state changed:  TicketID: 107 Status: 2 Job ID:7\n data->queueUID : 7\nPrint PENDING\n"},
        {"ticket incomplete (paused)", AsAny(Ticket(7, 5)), Receiver::JOB, 2, 5, 7, -1, L"",
         "Ticket state changed:  TicketID: 107 Status: 5 Job ID:7\n data->queueUID : 7\nPrint INCOMPLETE\n"},
        {"ticket complete", AsAny(Ticket(7, 4)), Receiver::JOB, 2, 4, 7, 11, L"Printed",
         "Ticket state changed:  TicketID: 107 Status: 4 Job ID:7\n data->queueUID : 7\nPrint COMPLETE\n"},
        {"ticket status without a line", AsAny(Ticket(7, 6)), Receiver::JOB, 2, 6, 7, 4, L"Print Error",
         "Ticket state changed:  TicketID: 107 Status: 6 Job ID:7\n data->queueUID : 7\n"},
        {"ticket inactive, never active", AsAny(Ticket(8, 0)), Receiver::JOB, 2, 0, 8, -1, L"",
         "Ticket state changed:  TicketID: 108 Status: 0 Job ID:8\n data->queueUID : 8\n"
         "Ticket finished printing (canceled or completed)\nPrint INACTIVE\n"},
        {"percentage", AsAny(Percentage(7, 45)), Receiver::JOB, 2, 3, 7, 6, L"45",
         "Job Percentage Changed:  JobID: 7 Job Name: Banner Percentage Complete: 10 Total Percentage Complete: 45 "
         "Copy Target: 3 Copy Current: 2\nForwarding Percentage complete : 45\n"},
        {"negative percentage", AsAny(Percentage(7, -20)), Receiver::NONE, 0, 0, 0, 0, L"",
         "Job Percentage Changed:  JobID: 7 Job Name: Banner Percentage Complete: 10 Total Percentage Complete: -20 "
         "Copy Target: 3 Copy Current: 2\n"},
        {"data changed", AsAny(DataChange(7, 2, 1)), Receiver::NONE, 0, 0, 0, 0, L"",
         "Data options changed: \nId: 7 Integration Id: I-9 Category: 2 Change Type: 1 Key: Name Value: Vinyl\n"},
        {"job deleted", AsAny(DataChange(8, 0, 2)), Receiver::JOB, 3, -1, 8, 12, L"Deleted",
         "Data options changed: \nId: 8 Integration Id: I-9 Category: 0 Change Type: 2 Key: Name Value: Vinyl\n"},
        {"no event", notAnEvent, Receiver::NONE, 0, 0, 0, 0, L"", ""},
    };
    for (const SForwardRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The receivers keep the events of earlier rows, so each row is checked by how far the
        // counts grow: one more for the expected receiver, none for the other.
        const size_t jobsBefore = receivers.JobEvents();
        const size_t devicesBefore = receivers.DeviceEvents();
        trace.str(std::string());
        handler.HandleSubscription(row.event);
        EXPECT_EQ(trace.str(), row.lines);
        EXPECT_EQ(receivers.JobEvents(), jobsBefore + (row.receiver == Receiver::JOB ? 1 : 0));
        EXPECT_EQ(receivers.DeviceEvents(), devicesBefore + (row.receiver == Receiver::DEVICE ? 1 : 0));
        // Nothing was forwarded, so the last record would belong to an earlier row.
        if (row.receiver == Receiver::NONE)
            continue;
        const EventData* record =
            row.receiver == Receiver::JOB ? receivers.LastJobEvent() : receivers.LastDeviceEvent();
        EXPECT_EQ(record->eventType, row.eventType);
        EXPECT_EQ(record->jobState, row.jobState);
        EXPECT_EQ(record->queueUID, row.queueUID);
        EXPECT_EQ(record->deviceJobStatus, row.deviceJobStatus);
        EXPECT_EQ(record->str_JDFStatus, row.jdfStatus);
    }

    // The row after the deletion forwards nothing, so the last job event is still the deletion of
    // job 8. Its record must carry the queue entry name even though the entry itself is gone from
    // the job map file.
    const EventData* deleted = receivers.LastJobEvent();
    EXPECT_TRUE(deleted->jobDeleted);
    EXPECT_EQ(deleted->queueEntryID, L"Q8");
    EXPECT_EQ(deleted->dataCategory, 0);
    EXPECT_EQ(deleted->dataKey, "Name");
    EXPECT_EQ(deleted->dataValue, "Vinyl");
    EXPECT_EQ(deleted->dataIntegrationId, "I-9");
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")).find("Q8"), std::string::npos);
    const EventData* printer = receivers.LastDeviceEvent();
    // The length is asserted, not just expected, because the next line indexes the sequence.
    ASSERT_EQ(printer->printerState.statusDetails.length(), 1u);
    EXPECT_STREQ(printer->printerState.statusDetails[0].in(), "Head 1");
}

// Job 7 has a consumption record, so its image event carries copies, duration and start time. Job
// 99 has none: the event is still forwarded, but those fields keep their empty values.
TEST_F(AdapterEventHandlerTest, ImageEventsFillTheRecordOnlyForJobsWithConsumption)
{
    const std::string lines = Send(Image(7, 1.5, 10.0, {{"C", 0.25}, {"w", 0.5}}));
    EXPECT_EQ(lines, "Job Complete Data: \n"
                     " JobID: 7 Job Name: Banner Print Function: 1 Copies Printed: 2 Total Copies: 3 Completed: 1 "
                     "Canceled: 0 DoubleSided: 0 Time Started: 2011-03-04 10:20:30 Time Duration: 30 Time Units: "
                     "seconds Image Width: 50 Image Length: 1.5 Media Length: 1.5 Prints Per Job: 1 Media Name: Vinyl "
                     "Media IntegrationId: 0 Media Type: Web Media Width: 54 Media Height: 0 Media Grade: 0.5 Media "
                     "Offset: 0 Media Units: ft2 Media Printed: 10\n"
                     "Total Ink Usage: \n"
                     " Ink Name: C Ink Consumption: 0.25 Ink Units: ml\n"
                     " Ink Name: w Ink Consumption: 0.5 Ink Units: ml\n");
    ASSERT_EQ(receivers.JobEvents(), 1u);
    const EventData* known = receivers.LastJobEvent();
    EXPECT_EQ(known->eventType, 1);
    EXPECT_EQ(known->jobState, 3);
    EXPECT_EQ(known->deviceJobStatus, 6);
    EXPECT_TRUE(known->imagePrinted);
    EXPECT_EQ(known->copiesPrinted, 2);
    EXPECT_DOUBLE_EQ(known->timeDuration, 30.0);
    EXPECT_EQ(known->startTime, "2011-03-04 10:20:30");

    Send(Image(99, 1.5, 10.0, {{"C", 0.25}}));
    ASSERT_EQ(receivers.JobEvents(), 2u);
    const EventData* unknown = receivers.LastJobEvent();
    EXPECT_EQ(unknown->queueUID, 99);
    EXPECT_EQ(unknown->eventType, 1);
    EXPECT_EQ(unknown->jobState, 3);
    EXPECT_EQ(unknown->copiesPrinted, 0) << "no consumption record: only id, state and type";
    EXPECT_DOUBLE_EQ(unknown->timeDuration, 0.0);
    EXPECT_EQ(unknown->startTime, "");
}

// Follows the record through its life: an active ticket (status 3) opens it, images add to it, and
// the inactive ticket (status 0) turns it into a report and closes it.
TEST_F(AdapterEventHandlerTest, AJobReportedActiveGetsOneConsumptionReportPerActiveReport)
{
    Send(Ticket(7, 3));
    Send(Image(7, 1.5, 10.0, {{"C", 1}}));
    Send(Image(7, 2.0, 10.0, {{"C", 2}}));
    Send(Image(7, 2.5, 10.0, {{"C", 3}}));
    Send(Ticket(7, 0));
    // Two tickets and three images make five events: the report travels in the inactive ticket's
    // own event and is not sent as an extra one.
    ASSERT_EQ(receivers.JobEvents(), 5u);
    const EventData* report = receivers.LastJobEvent();
    EXPECT_EQ(report->eventType, 2);
    // The ticket came in with status 0, but the report replaces that with 4, the state a completed
    // ticket has. Without a report the state stays 0, as the second end of printing below shows.
    EXPECT_EQ(report->jobState, 4);
    EXPECT_EQ(report->deviceJobStatus, 11);
    EXPECT_EQ(report->queueEntryID, L"Q7");
    EXPECT_EQ(report->mediaProductId, "Vinyl") << "media id \"0\" unknown to the media map: the media name";
    // The three image lengths add up to 1.5 + 2.0 + 2.5 = 6 inches, and at 72 points an inch that
    // is 432.
    EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 432.0);
    // All three images used ink C, so their amounts merge into one entry of 1 + 2 + 3 = 6. The
    // count is asserted before the array is indexed.
    ASSERT_EQ(report->inkCount, 1);
    EXPECT_DOUBLE_EQ(report->inkConsumption[0].value, 6.0);

    Send(Ticket(7, 0));
    EXPECT_EQ(receivers.LastJobEvent()->jobState, 0) << "a second end of printing reports nothing";
    EXPECT_EQ(receivers.LastJobEvent()->inkConsumption, nullptr);

    // Active twice (paused and resumed), finished once: one report, and the
    // print's end leaves no active report behind.
    Send(Ticket(8, 3));
    Send(Ticket(8, 3));
    // The last argument marks the image as canceled, which makes the report end in state 5 with
    // device status 9 instead of 4 and 11.
    Send(Image(8, 1.0, 1.0, {{"K", 1}}, true));
    Send(Ticket(8, 0));
    EXPECT_EQ(receivers.LastJobEvent()->jobState, 5) << "the last image was canceled";
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 9);
    // Had the second active ticket been counted separately, this end of printing would produce
    // another report; -1 shows that none was left.
    Send(Ticket(8, 0));
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, -1);

    // The reprint starts from an empty record.
    Send(Ticket(8, 3));
    Send(Image(8, 3.0, 1.0, {{"K", 1}}));
    Send(Ticket(8, 0));
    EXPECT_EQ(receivers.LastJobEvent()->jobState, 4);
    // 3 inches at 72 points are 216. Had the canceled inch of the earlier print been kept, the
    // length would be 288.
    EXPECT_DOUBLE_EQ(receivers.LastJobEvent()->mediaConsumptionLength, 216.0);
}

// Job 99 goes through the same active, image, inactive sequence as a known job, yet its last event
// stays a plain inactive ticket, and the machine object must not have learned the job from these
// events.
TEST_F(AdapterEventHandlerTest, AJobWithoutConsumptionRecordGetsNoReport)
{
    Send(Ticket(99, 3));
    Send(Image(99, 1.0, 1.0, {{"K", 1}}));
    Send(Ticket(99, 0));
    EXPECT_EQ(receivers.LastJobEvent()->jobState, 0);
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, -1);
    EXPECT_FALSE(machine->KnowsPrinterJob(99));
}

// All threads share one handler and one machine object. Each job has its own totals, so an image
// booked to the wrong job would show up in the sums.
TEST_F(AdapterEventHandlerTest, JobsPrintingOnSeveralThreadsAtOnceKeepTheirConsumptionApart)
{
    std::vector<int> jobs;
    std::vector<std::string> queueEntries;
    for (int job = 1; job <= 8; ++job)
    {
        jobs.push_back(job);
        queueEntries.push_back("J" + std::to_string(job));
    }
    // The object from SetUp() was made with only jobs 7 and 8. The fixture's share is dropped
    // before the map is rewritten, so that GetInstance() can start from the eight new entries.
    machine.reset();
    WriteJobMapFile(folder.File(""), queueEntries, jobs);
    machine = CMarloMachine::GetInstance();
    // Receivers must be registered again on the new object. Job events are enough, as no printer
    // state is sent here.
    machine->RegisterForJobEvents(&receivers);

    // Job j prints j images of j inches on a thread of its own.
    std::vector<std::thread> threads;
    for (int job : jobs)
        threads.emplace_back([this, job] {
            // Within a job the order is fixed: active first, then the images, then inactive. Only
            // events of different jobs can interleave.
            handler.HandleSubscription(AsAny(Ticket(job, 3)));
            for (int image = 0; image < job; ++image)
                handler.HandleSubscription(AsAny(Image(job, job, 1.0, {{"C", 1.0 * job}, {"K", 1.0}})));
            handler.HandleSubscription(AsAny(Ticket(job, 0)));
        });
    // Joined before the receivers are read, so that every report has arrived and no thread is
    // still adding events.
    for (std::thread& thread : threads)
        thread.join();

    std::map<std::wstring, const EventData*> reports = CompletedReports(receivers);
    ASSERT_EQ(reports.size(), 8u);
    for (int job : jobs)
    {
        SCOPED_TRACE(job);
        const EventData* report = reports[L"J" + std::to_wstring(job)];
        // Job 3 prints three images of 3 inches: 9 inches, or 648 points. Ink C comes to 3 times 3
        // = 9, while ink K and the printed media add 1 per image and come to 3.
        EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 72.0 * job * job);
        EXPECT_DOUBLE_EQ(report->mediaConsumption, job);
        ASSERT_EQ(report->inkCount, 2);
        EXPECT_DOUBLE_EQ(report->inkConsumption[0].value, 1.0 * job * job);
        EXPECT_DOUBLE_EQ(report->inkConsumption[1].value, job);
    }
}

// Calls the handlers directly, because an event sent through HandleSubscription() would not arrive
// as a null pointer. Each handler must log one message and return before it touches the record or
// the stream.
TEST_F(AdapterEventHandlerTest, NullEventsAreLoggedAndLeaveTheRecordAlone)
{
    // Created before the calls so that it catches their messages. Comparing the whole list also
    // fixes their order and rules out additional ones.
    CLogCapture log;
    EventData data;
    std::ostringstream out;
    handler.handleRTLImportEvent(nullptr, &data, out);
    handler.handleImportStateChangedEvent(nullptr, &data, out);
    handler.handleTicketStateChangedEvent(nullptr, &data, out);
    handler.handlePrintJobPercentageEvent(nullptr, &data, out);
    handler.handlePrintingImageCompletedEvent(nullptr, &data, out);
    handler.handleDataChangedEvent(nullptr, &data, out);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{
                  L"QvAdapterCallback::handleRTLImportEvent--> import_started_event is NULL.",
                  L"QvAdapterCallback::handleImportStateChangedEvent--> state_changed_event is NULL.",
                  L"QvAdapterCallback::handleTicketStateChangedEvent--> ticket_state_changed_event is NULL.",
                  L"QvAdapterCallback::handlePrintJobPercentageEvent--> job_percentage_changed_event is NULL.",
                  L"QvAdapterCallback::handlePrintingImageCompletedEvent--> job_printing_image_complete_event is NULL.",
                  L"QvAdapterCallback::handleDataChangedEvent--> job_data_changed_event is NULL."}));
    // 5 and -1 are the values of a fresh EventData, so a handler that set the type or job before
    // its null check would be caught here.
    EXPECT_EQ(data.eventType, 5);
    EXPECT_EQ(data.queueUID, -1);
    EXPECT_EQ(out.str(), "");
}
