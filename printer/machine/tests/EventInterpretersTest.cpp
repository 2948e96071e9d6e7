// The job and device event interpreters fed printer event records directly:
// what reaches the dispatcher, with which type, and that the records are
// freed (AddressSanitizer's leak check).

#include "DeviceEventInfo.h"
#include "DeviceEventInterpreter.h"
#include "DeviceJobEventInfo.h"
#include "EventData.h"
#include "IDeviceEventDispatcher.h"
#include "IJobEventDispatcher.h"
#include "IJobEventInterpreter.h"
#include "MachineFactories.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Keeps a copy of every record with its type, as the handlers do.
class CRecordingDispatchers : public IJobEventDispatcher, public IDeviceEventDispatcher
{
public:
    // The two overloads differ only in their parameters: the first answers for the job dispatcher
    // interface, the second for the device one.
    int Init(IStatusSignalGenerator*, IJobAuditor*, IJDFTicketController*) override { return 0; }
    int Init(IStatusSignalGenerator*, IServerMonitor*) override { return 0; }
    int OnJobEvent(IJobEventDispatcher::EVENT_TYPE type, void* info) override
    {
        jobTypes.push_back(type);
        // The record arrives as a void pointer, so the cast relies on the job interpreter handing
        // over exactly this type. It is copied because the record belongs to the caller, and in
        // these tests that is a local variable that is gone before the checks run.
        jobInfos.push_back(*static_cast<CDeviceJobEventInfo*>(info));
        return 0;
    }
    int OnDeviceEvent(IDeviceEventDispatcher::EVENT_TYPE type, void* info) override
    {
        deviceTypes.push_back(type);
        deviceInfos.push_back(*static_cast<CDeviceEventInfo*>(info));
        return 0;
    }
    bool Startup() override { return true; }
    bool Shutdown() override { return true; }

    std::vector<IJobEventDispatcher::EVENT_TYPE> jobTypes;
    std::vector<CDeviceJobEventInfo> jobInfos;
    std::vector<IDeviceEventDispatcher::EVENT_TYPE> deviceTypes;
    std::vector<CDeviceEventInfo> deviceInfos;
};

// A finished job's report as the machine object hands it on: 3 copies of 2
// prints each, with two inks.
EventData* EndedJob(int status, const char* mediaType, bool canceled)
{
    // Made with new because InterpretEvent takes the event over: no test deletes one after handing
    // it in, and the leak check would report it if the interpreter did not.
    auto* event = new EventData;
    event->queueEntryID = L"Q7";
    event->deviceJobStatus = status;
    event->str_JDFStatus = L"Printed";
    event->jobCanceled = canceled;
    // Width, height and thickness are the inputs for the unit checks: 54.5 x 72 = 3924, 10 x 72 =
    // 720 and 0.0125 x 25400 = 317.5.
    event->mediaWidth = 54.5;
    event->mediaHeight = 10.0;
    event->mediaGrade = 0.0125;
    event->mediaName = "Vinyl";
    event->mediaType = mediaType;
    event->mediaProductId = "P-1";
    event->mediaConsumption = 2.5;
    event->mediaWastage = 0.5;
    // Unlike the areas, both lengths are expected to come out as they went in, 432 and 144.
    event->mediaConsumptionLength = 432.0;
    event->canceledMediaLength = 144.0;
    event->copiesPrinted = 3;
    event->printsPerJob = 2;
    // Must match the length of the two arrays below, which are parallel: entry 0 is Cyan and entry
    // 1 is White2 in both.
    event->inkCount = 2;
    event->inkConsumption = new EventData::INK[2]{{"Cyan", 1500.0, "ml"}, {"White2", 250.0, "ml"}};
    event->inkWastage = new EventData::INK[2]{{"Cyan", 500.0, "ml"}, {"White2", 0.0, "ml"}};
    return event;
}

class JobEventInterpreterTest : public ::testing::Test
{
protected:
    // Interprets the event; the record the dispatcher got.
    const CDeviceJobEventInfo& Interpret(EventData* event)
    {
        CDeviceJobEventInfo info;
        EXPECT_TRUE(interpreter->InterpretEvent(event, &dispatchers, &info));
        EXPECT_FALSE(dispatchers.jobInfos.empty());
        return dispatchers.jobInfos.back();
    }
    IJobEventDispatcher::EVENT_TYPE LastType() const { return dispatchers.jobTypes.back(); }

    // GoogleTest builds a new fixture object for each test, so the interpreter is fresh and the
    // recorded lists start empty.
    std::unique_ptr<IJobEventInterpreter> interpreter{CreateMarloJobInterpreter()};
    CRecordingDispatchers dispatchers;
};
} // namespace

TEST_F(JobEventInterpreterTest, AnswersAsThePrinterDoesWithoutAMachine)
{
    interpreter->Init(nullptr);
    EXPECT_EQ(interpreter->GetEventPreProcessor(), nullptr);
    // May live on the stack because it is only asked about and never passed to InterpretEvent,
    // which would take it over.
    EventData event;
    EXPECT_TRUE(interpreter->DoesEventNeedHandling(&event));
    std::wstring queueEntry = L"Q7";
    // With no machine set there is nobody to ask for the event, and the answer is null even for a
    // usable queue entry ID.
    EXPECT_EQ(interpreter->GetMachineJobEvent(nullptr, queueEntry), nullptr);
}

TEST_F(JobEventInterpreterTest, APrintedJobOnRollMediaCarriesItsAmountsInJDFUnits)
{
    const CDeviceJobEventInfo& info = Interpret(EndedJob(11, "Web", false));
    EXPECT_EQ(LastType(), IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE);
    EXPECT_EQ(info.strQueueEntryID, L"Q7");
    EXPECT_EQ(info.nDeviceJobStatus, 11);
    EXPECT_EQ(info.strStatusMsg, L"Printed");
    EXPECT_TRUE(info.bJobEnded);
    const MediaInkInfo& media = info.mediaInkInfo;
    // The unit number tells the kind of media: 2 for roll media here, 3 for "Sheet" and 0 for a
    // type that is neither.
    EXPECT_EQ(media.nMediaUnit, 2);
    // 3 copies of 2 prints each make 6, and a finished job reports the same number as its total.
    EXPECT_EQ(info.nCopyCount, 6);
    EXPECT_EQ(info.nTotalAmount, 6);
    // 72 points to the inch: 54.5 x 72 = 3924, and below it 10 x 72 = 720.
    EXPECT_EQ(media.nMediaWidth, 3924);
    EXPECT_EQ(media.nMediaHeight, 720);
    EXPECT_EQ(media.nMediaThickness, 317) << "25400 x 0.0125, cut";
    // 746496 is 144 x 72 x 72, the square points in a square foot. The factor applies to the
    // consumption of 2.5 and the wastage of 0.5 alike.
    EXPECT_DOUBLE_EQ(media.dPrintedArea, 746496 * 2.5);
    EXPECT_DOUBLE_EQ(media.dWasteArea, 746496 * 0.5);
    EXPECT_DOUBLE_EQ(media.dPrintedLength, 432.0);
    EXPECT_DOUBLE_EQ(media.dWasteLength, 144.0);
    // Roll media is measured by length, so the sheet counts stay 0 although copies were printed.
    EXPECT_DOUBLE_EQ(media.dSheetsPrinted, 0.0);
    EXPECT_DOUBLE_EQ(media.dSheetsWasted, 0.0);
    EXPECT_EQ(media.strMediaName, L"Vinyl");
    EXPECT_EQ(media.strMediaType, L"Web");
    EXPECT_EQ(media.strMediaProductID, L"P-1");
    ASSERT_EQ(media.GetInkCount(), 2);
    EXPECT_EQ(media.pInks[0].strName, L"Cyan");
    // Ink amounts are divided by 1000: 1500 ml become 1.5 and 500 ml of wastage become 0.5.
    // Consumption and wastage of one ink end up in the same entry.
    EXPECT_DOUBLE_EQ(media.pInks[0].dConsumption, 1.5);
    EXPECT_DOUBLE_EQ(media.pInks[0].dWastage, 0.5);
    EXPECT_EQ(media.pInks[1].strName, L"White2");
    EXPECT_DOUBLE_EQ(media.pInks[1].dConsumption, 0.25);
    EXPECT_EQ(info.dtPrintStart.GetSecondsSince1970(), 0) << "no duration, no dates";
}

TEST_F(JobEventInterpreterTest, ThePrintersMediaAndInkTextsAreReadAsUtf8OrLatin1)
{
    const struct
    {
        const char* label;
        // The third row can only be Latin-1: \xE9 would open a three-byte UTF-8 sequence, but a
        // plain "t" follows, and \xFC is valid nowhere in UTF-8. Each byte then stands for the
        // code point of the same number. In the second row \xE2\x82\xAC is one character, U+20AC.
        const char* bytes;
        const wchar_t* text;
    } cases[] = {
        {"ASCII", "Vinyl 54", L"Vinyl 54"},
        {"UTF-8", "Vinyl \xC3\xA9tendu \xE2\x82\xAC", L"Vinyl \u00E9tendu \u20AC"},
        {"Latin-1", "Vinyl \xE9tendu \xFC", L"Vinyl \u00E9tendu \u00FC"},
    };
    for (const auto& c : cases)
    {
        // The media type is one of the test texts too, so it names neither rolls nor sheets; the
        // text still has to arrive whole.
        EventData* event = EndedJob(11, c.bytes, false);
        event->mediaName = c.bytes;
        event->mediaProductId = c.bytes;
        // Only the consumption entry is renamed while the wastage entry keeps "White2", so the
        // check on pInks[1] also shows that the ink's name is taken from the consumption array.
        event->inkConsumption[1].name = c.bytes;
        const MediaInkInfo& media = Interpret(event).mediaInkInfo;
        EXPECT_EQ(media.strMediaName, c.text) << c.label;
        EXPECT_EQ(media.strMediaType, c.text) << c.label;
        EXPECT_EQ(media.strMediaProductID, c.text) << c.label;
        ASSERT_EQ(media.GetInkCount(), 2) << c.label;
        EXPECT_EQ(media.pInks[1].strName, c.text) << c.label;
    }
}

TEST_F(JobEventInterpreterTest, TheTypeFollowsTheImageAndDeletionFlags)
{
    EventData* printed = EndedJob(11, "Web", false);
    // With both flags set on one event the image flag wins, even though the status is 11 as for a
    // finished job.
    printed->imagePrinted = true;
    printed->jobDeleted = true;
    Interpret(printed);
    EXPECT_EQ(LastType(), IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS);
    // A bare event without the image flag, so that the deletion flag decides the type.
    EventData* deleted = new EventData;
    deleted->deviceJobStatus = 12;
    deleted->jobDeleted = true;
    Interpret(deleted);
    EXPECT_EQ(LastType(), IJobEventDispatcher::EVENT_JOB_DELETED);
}

TEST_F(JobEventInterpreterTest, ACanceledStatusEndsTheJobOnlyWithTheCanceledFlag)
{
    // Stored by value, since the second Interpret call below adds to the vector the returned
    // reference points into.
    const CDeviceJobEventInfo notEnded = Interpret(EndedJob(9, "Sheet", false));
    EXPECT_FALSE(notEnded.bJobEnded);
    EXPECT_EQ(notEnded.strQueueEntryID, L"Q7");
    EXPECT_EQ(notEnded.nDeviceJobStatus, 9);
    // The event did carry 3 copies, two inks and a media type. None of it is taken over while the
    // job does not count as ended; only the ID and the status are.
    EXPECT_EQ(notEnded.nCopyCount, 0);
    EXPECT_EQ(notEnded.mediaInkInfo.nMediaUnit, 0);
    EXPECT_EQ(notEnded.mediaInkInfo.GetInkCount(), 0);

    // Same status 9 and same media as before; the canceled flag is the only difference, and it
    // alone ends the job and lets the amounts through.
    const CDeviceJobEventInfo& canceled = Interpret(EndedJob(9, "Sheet", true));
    EXPECT_TRUE(canceled.bJobEnded);
    EXPECT_EQ(canceled.mediaInkInfo.nMediaUnit, 3);
    EXPECT_DOUBLE_EQ(canceled.mediaInkInfo.dSheetsPrinted, 3.0);
    EXPECT_DOUBLE_EQ(canceled.mediaInkInfo.dSheetsWasted, 1.0);
    // The event still holds lengths of 432 and 144, but these are reported for roll media only.
    EXPECT_DOUBLE_EQ(canceled.mediaInkInfo.dPrintedLength, 0.0) << "no lengths for sheets";
    EXPECT_DOUBLE_EQ(canceled.mediaInkInfo.dWasteLength, 0.0);
}

TEST_F(JobEventInterpreterTest, AFailedEndEndsTheJobWithItsAmountsOnlyWhenItReportsWhatWasPrinted)
{
    // Status 4 alone does not end the job, so the inks of the event are left out. Stored by value
    // because another Interpret call follows.
    const CDeviceJobEventInfo plain = Interpret(EndedJob(4, "Web", false));
    EXPECT_FALSE(plain.bJobEnded);
    EXPECT_EQ(plain.mediaInkInfo.GetInkCount(), 0);

    EventData* report = EndedJob(4, "Web", false);
    // The only difference from the event above: with this flag set, status 4 is handled as an end,
    // with copies (3 x 2 = 6), lengths and inks filled in.
    report->consumptionReport = true;
    const CDeviceJobEventInfo& failed = Interpret(report);
    EXPECT_TRUE(failed.bJobEnded);
    EXPECT_EQ(failed.nDeviceJobStatus, 4);
    EXPECT_EQ(failed.nCopyCount, 6);
    EXPECT_DOUBLE_EQ(failed.mediaInkInfo.dPrintedLength, 432.0);
    EXPECT_EQ(failed.mediaInkInfo.GetInkCount(), 2);
}

TEST_F(JobEventInterpreterTest, RollMediaAsTheJobServerAlsoNamesItIsRollMedia)
{
    // "Roll" has to give the same unit 2 and the same length as "Web" does, and no sheets.
    const CDeviceJobEventInfo& info = Interpret(EndedJob(11, "Roll", false));
    EXPECT_EQ(info.mediaInkInfo.nMediaUnit, 2);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dPrintedLength, 432.0);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dSheetsPrinted, 0.0);
}

TEST_F(JobEventInterpreterTest, MediaOfNeitherKindFillsNoSheetsAndNoLengths)
{
    const CDeviceJobEventInfo& info = Interpret(EndedJob(11, "Film", false));
    // An unknown media type does not keep the job from ending; it only leaves the unit, the sheets
    // and the lengths at 0.
    EXPECT_TRUE(info.bJobEnded);
    EXPECT_EQ(info.mediaInkInfo.nMediaUnit, 0);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dSheetsPrinted, 0.0);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dPrintedLength, 0.0);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dWasteLength, 0.0);
    EXPECT_DOUBLE_EQ(info.mediaInkInfo.dPrintedArea, 746496 * 2.5) << "the area counts for every kind";
}

TEST_F(JobEventInterpreterTest, AnImagePrintedWithADurationHasItsPrintDates)
{
    // Starts from a bare event rather than EndedJob, so the record can only hold what is set here.
    auto* image = new EventData;
    image->deviceJobStatus = 6;
    image->imagePrinted = true;
    // The fraction is cut, not rounded: 90.7 seconds put the end 90 seconds after the start, at
    // 10:22:00.
    image->timeDuration = 90.7;
    image->startTime = "2011-03-04 10:20:30";
    image->copiesPrinted = 2;
    image->percentComplete = 40;
    const CDeviceJobEventInfo& info = Interpret(image);
    EXPECT_EQ(LastType(), IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS);
    EXPECT_EQ(info.dtPrintStart, JDF::MyDate(2011, 3, 4, 10, 20, 30));
    EXPECT_EQ(info.dtPrintEnd.GetSecondsSince1970(), info.dtPrintStart.GetSecondsSince1970() + 90);
    EXPECT_TRUE(info.bPrintingProgress);
    // The 2 copies are taken over unmultiplied, as this event sets no printsPerJob.
    EXPECT_EQ(info.nCopyCount, 2);
    EXPECT_EQ(info.nPercentComplete, 0) << "with a duration the percentage is not copied";
    EXPECT_FALSE(info.bJobEnded);
}

TEST_F(JobEventInterpreterTest, AnImagePrintedWithoutDurationCarriesTheProgress)
{
    // Neither imagePrinted nor a duration is set, and that is what sends the event down the
    // percentage path instead of the one with print dates.
    auto* progress = new EventData;
    progress->deviceJobStatus = 6;
    progress->str_JDFStatus = L"45";
    progress->percentComplete = 45;
    progress->copyTarget = 3;
    progress->copiesPrinted = 2;
    // Given on purpose: without a duration the start time is ignored, and both dates below stay at
    // 0.
    progress->startTime = "2011-03-04 10:20:30";
    const CDeviceJobEventInfo& info = Interpret(progress);
    EXPECT_EQ(info.nPercentComplete, 45);
    // The total comes from copyTarget here, whereas a finished job has it worked out from copies
    // and prints.
    EXPECT_EQ(info.nTotalAmount, 3);
    // copiesPrinted is 2 in the event, but on this path it is not copied.
    EXPECT_EQ(info.nCopyCount, 0);
    EXPECT_FALSE(info.bPrintingProgress);
    EXPECT_EQ(info.strStatusMsg, L"45");
    EXPECT_EQ(info.dtPrintStart.GetSecondsSince1970(), 0);
    EXPECT_EQ(info.dtPrintEnd.GetSecondsSince1970(), 0);
}

TEST_F(JobEventInterpreterTest, InkCountsBeyondTheReportsArraysAreClamped)
{
    EventData* negative = EndedJob(11, "Web", false);
    // The arrays still hold two inks each; a negative count must give none, not a huge size after
    // a conversion.
    negative->inkCount = -4;
    EXPECT_EQ(Interpret(negative).mediaInkInfo.GetInkCount(), 0);

    EventData* noArrays = EndedJob(11, "Web", false);
    // The arrays go first and the pointers are set to null afterwards, so the event claims 3 inks
    // with nothing behind them and nothing later touches or frees the old memory.
    delete[] noArrays->inkConsumption;
    delete[] noArrays->inkWastage;
    noArrays->inkConsumption = nullptr;
    noArrays->inkWastage = nullptr;
    noArrays->inkCount = 3;
    EXPECT_EQ(Interpret(noArrays).mediaInkInfo.GetInkCount(), 0);

    // A record as constructed: no arrays to free.
    EXPECT_EQ(Interpret(new EventData).nDeviceJobStatus, -1);
}

TEST(DeviceEventInterpreterTest, EveryPrinterStateHasItsJDFStatus)
{
    // One row gives the printer state put in, followed by the text and the three numbers expected
    // out. In the table below a status number goes with the same condition and mode in every row,
    // for example 5 with 4 and 3.
    struct SRow
    {
        int state;
        // Compared letter by letter, so the spelling here has to be the one the interpreter
        // produces.
        const wchar_t* word;
        int status;
        int condition;
        int mode;
    };
    // The last row uses 20, a number above the other states, to show that a value the interpreter
    // has no entry for is answered like 16: "Unknown" and three zeros.
    const SRow rows[] = {
        {0, L"Init", 3, 4, 2},
        {1, L"Ready", 1, 1, 2},
        {2, L"Purging", 3, 4, 2},
        {3, L"Printing", 4, 1, 1},
        {4, L"Mechanical Test", 3, 4, 2},
        {5, L"Sleeping", 6, 2, 2},
        {6, L"Error", 2, 3, 2},
        {7, L"Maintenace", 5, 4, 3},
        {8, L"Wiping", 5, 4, 3},
        {9, L"Shutdown", 2, 3, 2},
        {10, L"Door Open", 2, 3, 2},
        {11, L"Media Setup", 3, 4, 2},
        {12, L"Paused", 6, 2, 2},
        {13, L"Clearing", 5, 4, 3},
        {14, L"Waiting for User Input", 3, 4, 2},
        {15, L"Setup", 3, 4, 2},
        {16, L"Unknown", 0, 0, 0},
        {20, L"Unknown", 0, 0, 0},
    };
    const std::unique_ptr<IDeviceEventInterpreter> interpreter(CreateMarloDeviceInterpreter());
    interpreter->Init(nullptr);
    EXPECT_EQ(interpreter->GetEventPreProcessor(), nullptr);
    CRecordingDispatchers dispatchers;
    for (const SRow& row : rows)
    {
        // Adds the state number to the message of a failed check, which would otherwise not tell
        // which row it came from.
        SCOPED_TRACE(row.state);
        const auto state = static_cast<QvORB::Adapter::PrinterStateEnum>(row.state);
        // A new event for each row, because InterpretEvent takes it over.
        auto* event = new EventData;
        event->printerState.state = state;
        IDeviceEvent* deviceEvent = event;
        EXPECT_TRUE(interpreter->DoesEventNeedHandling(deviceEvent));
        CDeviceEventInfo info;
        EXPECT_TRUE(interpreter->InterpretEvent(deviceEvent, &dispatchers, &info));
        const CDeviceEventInfo& got = dispatchers.deviceInfos.back();
        EXPECT_EQ(dispatchers.deviceTypes.back(), IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE);
        EXPECT_EQ(got.strExtraDeviceStatus, row.word);
        EXPECT_EQ(got.nDeviceStatus, row.status);
        EXPECT_EQ(got.nDeviceCondition, row.condition);
        EXPECT_EQ(got.nDeviceOperationMode, row.mode);
        // No status details were set, so the message is empty and has no lone separator either.
        EXPECT_EQ(got.strStatusMsg, L"");
    }
}

// The job server may still answer the state the printer had before its
// link was lost: the event tells the printer unreachable instead.
TEST(DeviceEventInterpreterTest, ALostLinkIsTheDeviceDownAndOffLineWhateverStateCameWithIt)
{
    const std::unique_ptr<IDeviceEventInterpreter> interpreter(CreateMarloDeviceInterpreter());
    CRecordingDispatchers dispatchers;
    auto* event = new EventData;
    event->deviceId = L"Printer-1";
    event->linkLost = true;
    // A ready printer would give status 1, condition 1 and "|Ready". None of that may show through
    // once linkLost is set.
    event->printerState.state = QvORB::Adapter::STATE_READY;
    event->printerState.statusDetails.length(1);
    event->printerState.statusDetails[0] = "Ready";
    CDeviceEventInfo info;
    ASSERT_TRUE(interpreter->InterpretEvent(event, &dispatchers, &info));
    const CDeviceEventInfo& got = dispatchers.deviceInfos.back();
    EXPECT_EQ(got.strDeviceID, L"Printer-1");
    EXPECT_EQ(got.strExtraDeviceStatus, L"");
    EXPECT_EQ(got.nDeviceStatus, 2);
    // Condition 4 tells a lost link from the error states, which have the same status 2 and mode 2
    // but condition 3.
    EXPECT_EQ(got.nDeviceCondition, 4);
    EXPECT_EQ(got.nDeviceOperationMode, 2);
    // The offline text takes the place of the state texts and gets the same leading separator;
    // "Ready" is dropped.
    EXPECT_EQ(got.strStatusMsg, std::wstring(L"|") + TicketTask::SERVER_OFFLINE);
}

TEST(DeviceEventInterpreterTest, StateTextsBecomeTheStatusMessageAndCapabilitiesNeedTheirFlag)
{
    const std::unique_ptr<IDeviceEventInterpreter> interpreter(CreateMarloDeviceInterpreter());
    CRecordingDispatchers dispatchers;
    // Two events alike in everything but the flag. Both carry the capability text, so the first
    // record shows that the text alone is not enough.
    for (bool hasDevCaps : {false, true})
    {
        auto* event = new EventData;
        event->deviceId = L"Printer-1";
        event->devCaps = L"<DeviceInfo/>";
        event->hasDevCaps = hasDevCaps;
        event->printerState.state = QvORB::Adapter::STATE_PRINTING;
        event->printerState.statusDetails.length(2);
        event->printerState.statusDetails[0] = "Head 1 warm";
        event->printerState.statusDetails[1] = "Ink low";
        CDeviceEventInfo info;
        EXPECT_TRUE(interpreter->InterpretEvent(event, &dispatchers, &info));
    }
    // Fatal on purpose: the checks below index both entries.
    ASSERT_EQ(dispatchers.deviceInfos.size(), 2u);
    EXPECT_EQ(dispatchers.deviceInfos[0].strDevCaps, L"") << "no capability text without the flag";
    EXPECT_EQ(dispatchers.deviceInfos[1].strDevCaps, L"<DeviceInfo/>");
    for (const CDeviceEventInfo& info : dispatchers.deviceInfos)
    {
        EXPECT_EQ(info.strDeviceID, L"Printer-1");
        // Each detail is preceded by "|", not just separated by it, so the message also begins
        // with one.
        EXPECT_EQ(info.strStatusMsg, L"|Head 1 warm|Ink low");
        EXPECT_EQ(info.nDeviceStatus, 4);
    }
}

TEST(DeviceEventInterpreterTest, StateTextsAreReadAsUtf8OrLatin1)
{
    const std::unique_ptr<IDeviceEventInterpreter> interpreter(CreateMarloDeviceInterpreter());
    CRecordingDispatchers dispatchers;
    auto* event = new EventData;
    event->printerState.state = QvORB::Adapter::STATE_ERROR;
    // Three texts in three encodings within one event: each must be decoded on its own, since one
    // decision for the whole message would spoil either the second or the third.
    event->printerState.statusDetails.length(3);
    event->printerState.statusDetails[0] = "Door open";
    // The literal is split before "e" because a hex escape takes in all hex digits that follow,
    // and "\xA9e" would be read as one number. The next line is split before "b" and "C" for the
    // same reason.
    event->printerState.statusDetails[1] = "T\xC3\xAAte 2 \xE2\x86\x92 ferm\xC3\xA9" "e";
    event->printerState.statusDetails[2] = "Kopf \xFC" "ber 40 \xB0" "C";
    CDeviceEventInfo info;
    ASSERT_TRUE(interpreter->InterpretEvent(event, &dispatchers, &info));
    EXPECT_EQ(dispatchers.deviceInfos.back().strStatusMsg,
              L"|Door open|T\u00EAte 2 \u2192 ferm\u00E9e|Kopf \u00FCber 40 \u00B0C");
}
