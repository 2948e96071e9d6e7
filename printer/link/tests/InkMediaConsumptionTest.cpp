// A job's consumption, image by image, and its end-of-printing report.

#include "InkMediaConsumption.h"
#include "PrinterEventFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

using namespace PrinterEvents;

namespace
{
struct SReportInk
{
    std::string name;
    double value;
    std::string units;
};

// The pointer and the count are checked fatally before the loop, as indexing with a wrong count
// could read past either array. Order matters too: entry i of the report is compared with entry i
// of the list.
void ExpectInks(const EventData::INK* inks, int count, const std::vector<SReportInk>& expected)
{
    ASSERT_NE(inks, nullptr);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(inks[i].name, expected[i].name);
        EXPECT_DOUBLE_EQ(inks[i].value, expected[i].value);
        EXPECT_EQ(inks[i].units, expected[i].units);
    }
}

// Adds images (on the heap, so that reading past one is caught) and makes
// the report.
std::unique_ptr<EventData> Report(const std::vector<Events::PrintingImageComplete>& images,
                                  std::string* lines = nullptr)
{
    InkMediaData record;
    for (const Events::PrintingImageComplete& image : images)
    {
        // Freed at the end of each round, so the record must have copied what it needs from the
        // image by then.
        const auto onHeap = std::make_unique<Events::PrintingImageComplete>(image);
        AddImageToConsumption(record, *onHeap);
    }
    auto report = std::make_unique<EventData>();
    std::ostringstream out;
    // The record is a local and gone when the caller reads the report, so the ink arrays of the
    // report must not point into it.
    FillConsumptionReport(record, *report, out);
    if (lines)
        *lines = out.str();
    return report;
}
} // namespace

// Codes are single letters or digits and case counts: "C" is Cyan and "c" is LightCyan. Longer
// texts such as "cyan" or "C " and the empty code give an empty name.
TEST(InkMediaConsumptionTest, InkCodesHaveTheirJDFColourNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C", "Cyan"},     {"M", "Magenta"},      {"Y", "Yellow"},      {"K", "Black"},     {"c", "LightCyan"},
        {"m", "LightMagenta"}, {"y", "LightYellow"}, {"k", "LightBlack"}, {"W", "White"},  {"V", "Violet"},
        {"O", "Orange"},   {"A", "Clear"},        {"P", "Lumaris"},     {"G", "Green"},     {"B", "Blue"},
        {"R", "Red"},      {"S", "Silver"},       {"1", "Spot1"},       {"2", "Spot2"},     {"3", "Spot3"},
        {"w", "White2"},   {"X", ""},             {"", ""},             {"cyan", ""},       {"C ", ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GetJDFColorName(code), name) << "code \"" << code << "\"";
}

// Follows three images through the whole report and through the text lines written along with it.
// None is canceled, so the wastage side must be zero throughout.
TEST(InkMediaConsumptionTest, AJobOfThreeImagesReportsItsSumsAndInkTotals)
{
    std::string lines;
    const auto report = Report({Image(7, 1.5, 10.0, {{"C", 100}, {"M", 200}}, false, "2011-03-04 10:20:30", 30),
                                Image(7, 2.0, 20.0, {{"C", 1}, {"M", 2}, {"w", 4}}, false, "2011-03-04 10:21:00", 40),
                                Image(7, 2.5, 30.0, {{"C", 10}, {"M", 20}, {"w", 40}}, false, "2011-03-04 10:22:00", 50)},
                               &lines);
    EXPECT_EQ(report->eventType, 2);
    EXPECT_EQ(report->jobState, 4);
    EXPECT_EQ(report->percentComplete, 100);
    // The lengths add up to 1.5 + 2.0 + 2.5 = 6, and the report gives them times 72: 432 points.
    EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 432.0);
    EXPECT_DOUBLE_EQ(report->mediaConsumption, 60.0);
    // Sum of the durations given per image: 30 + 40 + 50 seconds. It is not the span between the
    // start times.
    EXPECT_DOUBLE_EQ(report->timeDuration, 120.0);
    EXPECT_EQ(report->startTime, "2011-03-04 10:20:30") << "the first image's start";
    EXPECT_DOUBLE_EQ(report->canceledMediaLength, 0.0);
    EXPECT_DOUBLE_EQ(report->mediaWastage, 0.0);
    EXPECT_EQ(report->copiesPrinted, 2);
    EXPECT_EQ(report->copyTarget, 3) << "the total copies";
    EXPECT_EQ(report->printsPerJob, 1);
    EXPECT_EQ(report->mediaName, "Vinyl");
    EXPECT_EQ(report->mediaType, "Web");
    EXPECT_EQ(report->mediaUnits, "ft2");
    EXPECT_EQ(report->mediaIntegrationId, "0");
    EXPECT_DOUBLE_EQ(report->mediaWidth, 54.0);
    EXPECT_DOUBLE_EQ(report->mediaGrade, 0.5);
    // Inks are summed by code over the images: Cyan 100 + 1 + 10 and Magenta 200 + 2 + 20. White2
    // first appears in the second image, takes the next entry and adds up to 4 + 40.
    ExpectInks(report->inkConsumption, report->inkCount,
               {{"Cyan", 111, "ml"}, {"Magenta", 222, "ml"}, {"White2", 44, "ml"}});
    // Both arrays share inkCount, so an ink without wastage still needs its entry with 0.
    ExpectInks(report->inkWastage, report->inkCount, {{"Cyan", 0, "ml"}, {"Magenta", 0, "ml"}, {"White2", 0, "ml"}});

    // The amounts go through default stream formatting, so a whole number such as 432.0 is written
    // without decimals.
    EXPECT_EQ(lines, "Sending MediaConsumptionLength to QZ(Points): 432\n"
                     "Sending TimeDuration to QZ(Sec): 120\n"
                     "Sending StartTime to QZ: 2011-03-04 10:20:30\n"
                     "Sending MediaConsumption to QZ: 60\n"
                     "Sending InkConsumption to QZ: \n"
                     " Ink Name: Cyan Ink Consumption: 111 Ink Units: ml\n"
                     " Ink Name: Magenta Ink Consumption: 222 Ink Units: ml\n"
                     " Ink Name: White2 Ink Consumption: 44 Ink Units: ml\n"
                     "Sending MediaWastage to QZ: 0\n"
                     "Sending InkWastage to QZ: \n"
                     " Ink Name: Cyan Ink Wastage: 0 Ink Units: ml\n"
                     " Ink Name: Magenta Ink Wastage: 0 Ink Units: ml\n"
                     " Ink Name: White2 Ink Wastage: 0 Ink Units: ml\n");
}

// The number of inks falls from three to two to none. The report must follow the inks seen over
// the whole job, not those of the last image, so White2 keeps its 4.
TEST(InkMediaConsumptionTest, AnInkOnlyEarlierImagesUsedKeepsItsTotal)
{
    const auto report = Report({Image(7, 1.0, 1.0, {{"C", 1}, {"M", 2}, {"w", 4}}),
                                Image(7, 1.0, 1.0, {{"C", 10}, {"M", 20}}), Image(7, 1.0, 1.0, {})});
    ExpectInks(report->inkConsumption, report->inkCount, {{"Cyan", 11, "ml"}, {"Magenta", 22, "ml"}, {"White2", 4, "ml"}});
    ExpectInks(report->inkWastage, report->inkCount, {{"Cyan", 0, "ml"}, {"Magenta", 0, "ml"}, {"White2", 0, "ml"}});
}

// GetJDFColorName gives an empty name for such codes, and the report then falls back to the code
// itself so that the ink stays identifiable. The entries keep the order in which the inks came.
TEST(InkMediaConsumptionTest, InksOfCodesWithoutAColourNameAreNamedByTheirCodes)
{
    const auto report = Report({Image(7, 1.0, 1.0, {{"Q", 1}, {"Z", 2}, {"C", 3}})});
    ExpectInks(report->inkConsumption, report->inkCount, {{"Q", 1, "ml"}, {"Z", 2, "ml"}, {"Cyan", 3, "ml"}});
}

// Wastage is a part of the consumption and not taken off it: a canceled image is added to both
// sums.
TEST(InkMediaConsumptionTest, ACanceledImageCountsAsConsumptionAndAsWastage)
{
    const auto canceledLast = Report({Image(7, 1.0, 5.0, {{"K", 3}}, true), Image(7, 2.0, 8.0, {{"K", 4}}, true)});
    EXPECT_EQ(canceledLast->jobState, 5) << "the last image was canceled";
    EXPECT_DOUBLE_EQ(canceledLast->mediaConsumption, 13.0);
    // Both images were canceled, so the wastage 5 + 8 equals the consumption.
    EXPECT_DOUBLE_EQ(canceledLast->mediaWastage, 13.0);
    // 72 x 2.0 = 144. The canceled length is replaced by each canceled image and not summed, or it
    // would be 72 x 3.0 = 216.
    EXPECT_DOUBLE_EQ(canceledLast->canceledMediaLength, 144.0) << "72 x the last canceled image's length";
    ExpectInks(canceledLast->inkConsumption, canceledLast->inkCount, {{"Black", 7, "ml"}});
    ExpectInks(canceledLast->inkWastage, canceledLast->inkCount, {{"Black", 7, "ml"}});

    const auto canceledFirst = Report({Image(7, 1.0, 5.0, {{"K", 3}}, true), Image(7, 2.0, 8.0, {{"K", 4}})});
    // The first image was canceled but the last was not, so the job ends with state 4 instead of
    // 5.
    EXPECT_EQ(canceledFirst->jobState, 4) << "only the last image decides";
    EXPECT_DOUBLE_EQ(canceledFirst->mediaWastage, 5.0);
    EXPECT_DOUBLE_EQ(canceledFirst->canceledMediaLength, 72.0);
    // Only the canceled image's 3 counts as wastage, while the later image's 4 is consumption
    // alone.
    ExpectInks(canceledFirst->inkWastage, canceledFirst->inkCount, {{"Black", 3, "ml"}});
}

// With no image there is nothing to copy from, yet the report must still be complete: zero sums,
// an empty start time, and ink arrays that are not null so that readers need no special case.
TEST(InkMediaConsumptionTest, AJobWithoutImagesReportsEmptyInkArraysAndZeroSums)
{
    std::string lines;
    const auto report = Report({}, &lines);
    EXPECT_EQ(report->jobState, 4);
    EXPECT_EQ(report->inkCount, 0);
    EXPECT_NE(report->inkConsumption, nullptr) << "present, with no entries";
    EXPECT_NE(report->inkWastage, nullptr);
    EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 0.0);
    EXPECT_DOUBLE_EQ(report->mediaConsumption, 0.0);
    EXPECT_DOUBLE_EQ(report->timeDuration, 0.0);
    EXPECT_EQ(report->startTime, "");
    EXPECT_NE(lines.find("Sending StartTime to QZ: \n"), std::string::npos) << lines;
}

// inkCount arrives with the event and may disagree with its fixed array of 16, so it is limited to
// 0..16 before anything is indexed by it.
TEST(InkMediaConsumptionTest, InkCountsOutsideTheEventsArrayAreClamped)
{
    const std::vector<SInk> sixteen(16, {"C", 1.0});
    Events::PrintingImageComplete beyond = Image(7, 1.0, 1.0, sixteen);
    // Set after the image is made, so the array holds sixteen real entries while the count claims
    // 40.
    beyond.inkCount = 40;
    EXPECT_EQ(ValidInkCount(beyond), 16);
    const auto report = Report({beyond});
    // The sixteen entries share the code "C" and still give sixteen report entries, so a code
    // repeated within one image is not merged.
    ASSERT_EQ(report->inkCount, 16);
    EXPECT_DOUBLE_EQ(report->inkConsumption[15].value, 1.0);

    Events::PrintingImageComplete negative = Image(7, 1.0, 1.0, {{"C", 1.0}});
    negative.inkCount = -3;
    EXPECT_EQ(ValidInkCount(negative), 0);
    const auto none = Report({negative});
    EXPECT_EQ(none->inkCount, 0);
    // A count of -3 drops the inks only; the length 1.0 still gives 72 points.
    EXPECT_DOUBLE_EQ(none->mediaConsumptionLength, 72.0) << "the image still counts";
}

// A single NaN or infinity would spoil a running sum for good, so such amounts are taken as 0 when
// added.
TEST(InkMediaConsumptionTest, AmountsThatAreNoNumbersCountAsNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Marked as canceled, so the same bad amounts also go towards the wastage sums and the
    // canceled length.
    Events::PrintingImageComplete odd = Image(7, inf, nan, {{"C", nan}, {"K", -inf}}, true, "2011-03-04 10:20:30", nan);
    odd.mediaWidth = inf;
    odd.mediaHeight = nan;
    odd.mediaGrade = -inf;
    // The odd image comes last, so it meets sums that already hold good values, and those must
    // survive.
    const auto report = Report({Image(7, 1.0, 5.0, {{"C", 3}, {"K", 4}}), odd});
    ExpectInks(report->inkConsumption, report->inkCount, {{"Cyan", 3, "ml"}, {"Black", 4, "ml"}});
    ExpectInks(report->inkWastage, report->inkCount, {{"Cyan", 0, "ml"}, {"Black", 0, "ml"}});
    // The width, height and grade are not sums but are taken from an image, so they need the same
    // treatment.
    for (double amount : {report->mediaConsumption, report->mediaConsumptionLength, report->mediaWastage,
                          report->canceledMediaLength, report->timeDuration, report->mediaWidth, report->mediaHeight,
                          report->mediaGrade})
        EXPECT_TRUE(std::isfinite(amount)) << amount;
    EXPECT_DOUBLE_EQ(report->mediaConsumption, 5.0);
    EXPECT_DOUBLE_EQ(report->mediaConsumptionLength, 72.0);
    // The first image is made without a duration and counts with the 30 that Image gives by
    // default; the NaN of the second adds nothing.
    EXPECT_DOUBLE_EQ(report->timeDuration, 30.0);
}
