// A queue entry's printer jobs through the machine object: one entry to the
// receivers, ending once when its last printer job ended, with their
// consumption summed, a job printing across a restart, and an entry whose
// load a restart cut short.

#include "MachineTestSupport.h"
#include "Logger.h"
#include "MarloMachine.h"
#include "PrinterEventFactory.h"
#include "PrinterJobBook.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace MachineTest;
namespace Events = QvORB::AdapterEvents;

namespace
{
// No test deletes the record it gets here: ForwardEventData takes it over. In these tests status 3
// begins a printer job, 0 ends it as printed and 6 ends it as failed.
EventData* Ticket(int job, int status)
{
    auto* data = new EventData;
    data->eventType = 2;
    data->queueUID = job;
    data->jobState = status;
    data->printStatus = status;
    return data;
}

// Progress while printing. Unlike Ticket it leaves printStatus at its default and gives the
// percentage twice, as a number and as text, because the number is recomputed for the whole entry
// while the text passes through.
EventData* Percent(int job, int percent)
{
    auto* data = new EventData;
    data->eventType = 2;
    data->queueUID = job;
    data->jobState = 3;
    data->percentComplete = percent;
    data->str_JDFStatus = std::to_wstring(percent);
    return data;
}

// An image of 20 inches (two copies so far) with two inks.
EventData* ImageEvent(int job, bool canceled = false)
{
    auto* data = new EventData;
    data->eventType = 1;
    data->queueUID = job;
    data->jobState = 3;
    // The sums expected below come from these figures: each image adds 72 * 20.0 to the media
    // length, 7.5 to the media consumption and 1.0 of ink K, which is the second ink and so index
    // 1.
    data->image = std::make_unique<Events::PrintingImageComplete>(
        PrinterEvents::Image(job, 20.0, 7.5, {{"C", 0.25}, {"K", 1.0}}, canceled));
    return data;
}

// Printer jobs 1, 2 and 3 make queue entry Q5, 4 and 5 make Q6, 7 is Q7.
class MachineEntryTest : public ::testing::Test
{
protected:
    // The two lists pair up by position, so printer job 3 belongs to Q5 and 7 to Q7. The file has
    // to be there before Start, as the machine object takes its job map from it.
    void SetUp() override
    {
        WriteJobMapFile(folder.File(""), {"Q5", "Q5", "Q5", "Q6", "Q6", "Q7"}, {1, 2, 3, 4, 5, 7});
        Start();
    }
    // The machine object holds a pointer to receivers, which is declared after it and would
    // therefore be destroyed first. Releasing the machine here keeps it from outliving its
    // receiver.
    void TearDown() override { machine.reset(); }

    // Also serves as the second half of a restart after machine.reset(): the new object knows just
    // what the files in folder tell it, while receivers goes on counting from before.
    void Start()
    {
        machine = CMarloMachine::GetInstance();
        machine->RegisterForJobEvents(&receivers);
    }

    // Returns the newest job event recorded, which is an earlier one if this record reached no
    // receiver. It is read straight after the call, so the event must have been delivered by then.
    const EventData* Send(EventData* data)
    {
        machine->ForwardEventData(data);
        return receivers.LastJobEvent();
    }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
    CRecordingReceivers receivers;
};
} // namespace

TEST_F(MachineEntryTest, AnEntryOfSeveralPrinterJobsEndsOnceWhenItsLastOneDidWithTheirSums)
{
    for (int job : {1, 2, 3})
        Send(Ticket(job, 3));
    Send(ImageEvent(3));
    // Printer job 3 ends first although it has the highest id: what ends the entry is that none of
    // its jobs is left open, not which one ends. Progress is averaged in whole numbers, (0 + 0 +
    // 100) / 3 = 33.
    const EventData* third = Send(Ticket(3, 0));
    EXPECT_EQ(third->deviceJobStatus, 6) << "the entry goes on";
    EXPECT_EQ(third->percentComplete, 33);
    EXPECT_EQ(third->inkConsumption, nullptr);

    const EventData* half = Send(Percent(1, 50));
    EXPECT_EQ(half->percentComplete, (100 + 50 + 0) / 3) << "progress covers every printer job";
    EXPECT_EQ(half->str_JDFStatus, L"50");
    // With two images here, Q5 comes to 1 + 2 + 1 = 4 images, hence the factor 4 in the sums
    // below.
    Send(ImageEvent(1));
    Send(ImageEvent(1));
    EXPECT_EQ(Send(Ticket(1, 0))->deviceJobStatus, 6);
    Send(ImageEvent(2));
    const EventData* end = Send(Ticket(2, 0));

    EXPECT_EQ(end->queueEntryID, L"Q5");
    EXPECT_EQ(end->deviceJobStatus, 11);
    EXPECT_EQ(end->str_JDFStatus, L"Printed");
    EXPECT_EQ(end->jobState, 4);
    // An image tells the copies so far, so job 1's two images still mean 2 copies. Adding them per
    // image would give 8 instead of 6.
    EXPECT_EQ(end->copiesPrinted, 3 * 2) << "each printer job's copies";
    EXPECT_DOUBLE_EQ(end->mediaConsumptionLength, 72.0 * 4 * 20.0);
    EXPECT_DOUBLE_EQ(end->mediaConsumption, 4 * 7.5);
    ASSERT_EQ(end->inkCount, 2);
    EXPECT_DOUBLE_EQ(end->inkConsumption[1].value, 4.0);
    EXPECT_EQ(end->mediaProductId, "Vinyl") << "media id \"0\" unknown to the media map: the media name";
    size_t ends = 0;
    for (size_t i = 0; i < receivers.JobEvents(); ++i)
        ends += receivers.JobEvent(i)->deviceJobStatus == 11 ? 1 : 0;
    EXPECT_EQ(ends, 1u);
}

TEST_F(MachineEntryTest, OneFailedOrDeletedPrinterJobAbortsItsEntryOnceTheOthersEnded)
{
    Send(Ticket(4, 3));
    EXPECT_EQ(Send(Ticket(4, 6))->deviceJobStatus, 6) << "a print error while another job is to come";
    Send(Ticket(5, 3));
    Send(ImageEvent(5));
    // Job 5 prints well, yet the entry still ends with status 4 and the text of job 4's failure: a
    // later success does not cover an earlier failure.
    const EventData* end = Send(Ticket(5, 0));
    EXPECT_EQ(end->deviceJobStatus, 4);
    EXPECT_EQ(end->str_JDFStatus, L"Print Error");
    EXPECT_EQ(end->queueEntryID, L"Q6");

    auto* deleted = new EventData;
    deleted->eventType = 3;
    deleted->dataCategory = 0;
    deleted->dataChangeType = 2;
    deleted->queueUID = 1;
    const EventData* progress = Send(deleted);
    EXPECT_EQ(progress->deviceJobStatus, 6);
    EXPECT_FALSE(progress->jobDeleted) << "the entry is not deleted for one of its printer jobs";
    // The brackets limit the search to an element holding exactly 1, which is the deleted printer
    // job's id in the job map file.
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")).find(">1<"), std::string::npos);
    Send(Ticket(2, 6));
    // Job 1 was deleted and job 2 failed, so this is the last open job of Q5 and its end closes
    // the entry. Neither 2 nor 3 had begun printing, which a failure does not need.
    const EventData* aborted = Send(Ticket(3, 6));
    EXPECT_EQ(aborted->deviceJobStatus, 4);
}

TEST_F(MachineEntryTest, AnAbortedEntryReportsWhatItsOtherPrinterJobsPrinted)
{
    const auto print = [this](int job) {
        Send(Ticket(job, 3));
        Send(ImageEvent(job));
        return Send(Ticket(job, 0));
    };
    // Here printed is the number of images that came out, one for each call of print. The lambda
    // returns nothing because ASSERT_EQ needs a void function; a failed ASSERT_EQ leaves just the
    // lambda, not the test.
    const auto expectReport = [](const EventData* end, const wchar_t* text, int printed) {
        EXPECT_EQ(end->deviceJobStatus, 4) << text;
        EXPECT_EQ(end->str_JDFStatus, text);
        EXPECT_TRUE(end->consumptionReport) << text;
        EXPECT_EQ(end->jobState, 4) << text;
        EXPECT_DOUBLE_EQ(end->mediaConsumptionLength, 72.0 * 20.0 * printed) << text;
        ASSERT_EQ(end->inkCount, 2) << text;
        EXPECT_DOUBLE_EQ(end->inkConsumption[1].value, 1.0 * printed) << text;
    };
    // Q6: its first printer job failed, its second printed.
    Send(Ticket(4, 3));
    Send(Ticket(4, 6));
    expectReport(print(5), L"Print Error", 1);

    // Q5: its second printer job deleted, the other two printed.
    print(3);
    auto* deleted = new EventData;
    deleted->eventType = 3;
    deleted->dataCategory = 0;
    deleted->dataChangeType = 2;
    deleted->queueUID = 2;
    EXPECT_EQ(Send(deleted)->deviceJobStatus, 6) << "Q5's first printer job is still to end";
    expectReport(print(1), L"Deleted", 2);

    // A failure after nothing was printed has nothing to report.
    Send(Ticket(7, 3));
    // Job 7 is the whole of Q7, so its failure ends the entry at once. With no image before it
    // there is no ink array either, and a reader of inkConsumption has to expect null.
    const EventData* failed = Send(Ticket(7, 6));
    EXPECT_EQ(failed->deviceJobStatus, 4);
    EXPECT_FALSE(failed->consumptionReport);
    EXPECT_EQ(failed->inkConsumption, nullptr);
}

TEST_F(MachineEntryTest, EventsWithoutAJobStatusStayWithout)
{
    // Loading, pending, incomplete (a paused job) and unknown.
    Send(Ticket(7, 3));
    for (int status : {1, 2, 5, 7})
        EXPECT_EQ(Send(Ticket(7, status))->deviceJobStatus, -1) << status;
    // Imported again while printing: no step back.
    auto* imported = new EventData;
    // For a job that has not begun printing, import state 12 gives status 3, "Imported". Job 7
    // began above, so the same event carries no status.
    imported->eventType = 0;
    imported->jobState = 12;
    imported->queueUID = 7;
    EXPECT_EQ(Send(imported)->deviceJobStatus, -1);
}

TEST_F(MachineEntryTest, APrinterJobBeginningToPrintCarriesItsEntrysProgressAlsoAfterARestart)
{
    EXPECT_EQ(Send(Ticket(1, 3))->percentComplete, -1) << "nothing known yet";
    Send(ImageEvent(1));
    Send(Ticket(1, 0));
    machine.reset();
    Start();
    // The 100 / 3 = 33 can come just from what was kept on disk, since the object that saw job 1
    // end is gone.
    EXPECT_EQ(Send(Ticket(2, 3))->percentComplete, 33) << "one of Q5's three printer jobs ended";
}

TEST_F(MachineEntryTest, AJobPrintingAcrossARestartEndsWithWhatItGatheredBefore)
{
    Send(Ticket(7, 3));
    Send(ImageEvent(7, true));
    machine.reset();
    Start();

    Send(ImageEvent(7));
    const EventData* end = Send(Ticket(7, 0));
    EXPECT_EQ(end->deviceJobStatus, 11);
    // The canceled image counts towards the length as well, 20 + 20 inches, while the wastage is
    // the 7.5 of the canceled one alone.
    EXPECT_DOUBLE_EQ(end->mediaConsumptionLength, 72.0 * 40.0);
    EXPECT_DOUBLE_EQ(end->mediaWastage, 7.5) << "the image canceled before the restart";

    machine.reset();
    Start();
    EXPECT_EQ(Send(Ticket(7, 0))->deviceJobStatus, -1) << "it ended once";
}

// An earlier run imported the first of Q5's three files and ended before the
// others: its book still marks Q5's load.
TEST_F(MachineEntryTest, AnEntryWhoseLoadARestartCutShortEndsAsFailedWithWhatItPrinted)
{
    // SetUp has already started a machine object. It has to go before its files are replaced, so
    // that Start reads the new ones.
    machine.reset();
    WriteJobMapFile(folder.File(""), {"Q5", "Q7"}, {1, 7});
    // The temporary book is gone at the end of this statement, before the machine object opens the
    // same file.
    CPrinterJobBook(folder.File("PrintBridgePrinting.xml").wstring(), Logger::Initialise()).BeginLoad(L"Q5");
    Start();
    EXPECT_FALSE(machine->HasJob(L"Q5")) << "the printer has only part of it";
    EXPECT_TRUE(machine->HasJob(L"Q7"));

    Send(Ticket(1, 3));
    Send(ImageEvent(1));
    // Job 1 is the one printer job mapped to Q5 here, and it printed. Without the load mark this
    // would be a plain end with status 11.
    const EventData* end = Send(Ticket(1, 0));
    EXPECT_EQ(end->queueEntryID, L"Q5");
    EXPECT_EQ(end->deviceJobStatus, 4) << "not Printed: two of its files never reached the printer";
    EXPECT_EQ(end->str_JDFStatus, L"Not every file was imported, the connector stopped while importing them");
    EXPECT_DOUBLE_EQ(end->mediaConsumptionLength, 72.0 * 20.0) << "what it printed is reported";
    EXPECT_TRUE(end->consumptionReport) << "also to the job's audits";
    EXPECT_EQ(ReadFile(folder.File("PrintBridgePrinting.xml")).find("<Load"), std::string::npos);

    // The mark went with that end: the entry's next end is its own.
    Send(Ticket(1, 3));
    Send(ImageEvent(1));
    EXPECT_EQ(Send(Ticket(1, 0))->deviceJobStatus, 11);
    Send(Ticket(7, 3));
    Send(ImageEvent(7));
    EXPECT_EQ(Send(Ticket(7, 0))->deviceJobStatus, 11);
}

// The event monitor took an entry's end, and the process was killed before
// it applied the end or kept it on disk: the book's file as the kill left
// it.
TEST_F(MachineEntryTest, AnEndNeitherAppliedNorKeptGoesOnAgainAtTheNextStartUntilItsReceiptComes)
{
    // The recorded events keep their receipts open, which leaves the end unconfirmed.
    receivers.settle = false;
    Send(Ticket(7, 3));
    Send(ImageEvent(7));
    ASSERT_EQ(Send(Ticket(7, 0))->deviceJobStatus, 11);
    // Copied while the machine object still lives, because its shutdown may change the file.
    // Writing the copy back undoes that, as if the process had never shut down in order.
    const std::string killed = ReadFile(folder.File("PrintBridgePrinting.xml"));
    machine.reset();
    std::ofstream(folder.File("PrintBridgePrinting.xml"), std::ios::binary | std::ios::trunc) << killed;

    const size_t before = receivers.JobEvents();
    Start();
    // A job of another entry, so that the repeated end of Q7 cannot be confused with the answer to
    // this event.
    Send(Ticket(2, 3));
    ASSERT_EQ(receivers.JobEvents(), before + 2) << "the end went on again, before the new event";
    const EventData* again = receivers.JobEvent(before);
    EXPECT_EQ(again->queueEntryID, L"Q7");
    EXPECT_EQ(again->deviceJobStatus, 11);
    EXPECT_TRUE(again->consumptionReport);
    EXPECT_DOUBLE_EQ(again->mediaConsumptionLength, 72.0 * 20.0) << "with what the job printed";
    ASSERT_TRUE(again->receipt);

    again->receipt->Settled();
    machine.reset();
    Start();
    EXPECT_EQ(Send(Ticket(7, 0))->deviceJobStatus, -1) << "it ended once";
    // The three are the repeated end, job 2's ticket and the ticket just sent. A second repeat
    // would make it four.
    EXPECT_EQ(receivers.JobEvents(), before + 3) << "applied, it is not handed on again";
    EXPECT_EQ(ReadFile(folder.File("PrintBridgePrinting.xml")).find("<End"), std::string::npos);
}
