// Ink and media consumption of a printer job.

#include "InkMediaConsumption.h"

#include "JobServerCodes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace Events = QvORB::AdapterEvents;

namespace
{
struct SInkName
{
    const char* code;
    const char* name;
};

// Codes are compared whole and by case: "C" is Cyan while "c" is LightCyan.
const SInkName INK_NAMES[] = {
    {"C", "Cyan"},   {"M", "Magenta"},      {"Y", "Yellow"},      {"K", "Black"},      {"c", "LightCyan"},
    {"m", "LightMagenta"}, {"y", "LightYellow"}, {"k", "LightBlack"}, {"W", "White"},  {"V", "Violet"},
    {"O", "Orange"}, {"A", "Clear"},        {"P", "Lumaris"},     {"G", "Green"},      {"B", "Blue"},
    {"R", "Red"},    {"S", "Silver"},       {"1", "Spot1"},       {"2", "Spot2"},      {"3", "Spot3"},
    {"w", "White2"},
};

// The JDF colour name of an ink code; a code without one names its ink
// itself, so that no two such inks share an empty separation.
std::string InkName(const std::string& code)
{
    const std::string name = GetJDFColorName(code);
    return name.empty() ? code : name;
}

// An amount the printer sent that is no number counts as none.
double Measured(double amount)
{
    // One NaN added to a sum would turn the whole sum into NaN, so it is replaced before it is
    // stored. Infinities are replaced too.
    return std::isfinite(amount) ? amount : 0.0;
}

double Sum(const std::vector<double>& values)
{
    // The start value has to be 0.0: accumulate sums in the type of its start value, and an int 0
    // would cut the fraction off at each step.
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// The totals with every image's values added index by index.
std::vector<double> Totals(const InkMediaData::INK& start, const std::vector<InkMediaData::INK>& images)
{
    // Starting from 0 and 0, the images {1.5, 2.0} and {0.5} give 2.0 and 2.0. An image with fewer
    // inks adds nothing to the later ones.
    std::vector<double> totals = start.values;
    for (const InkMediaData::INK& image : images)
        for (size_t ink = 0; ink < image.values.size() && ink < totals.size(); ++ink)
            totals[ink] += image.values[ink];
    return totals;
}

// A report's ink array of count entries from the totals; writes one line
// per ink labelled with amountLabel.
EventData::INK* ReportInks(const InkMediaData::INK& total, const std::vector<double>& values, int count,
                           const char* amountLabel, std::ostream& out)
{
    // The array is handed over to the caller, who owns it. count must not exceed the names, units
    // or values, because the loop indexes all three without a check.
    auto* inks = new EventData::INK[count];
    for (int ink = 0; ink < count; ++ink)
    {
        inks[ink].name = total.names[ink];
        inks[ink].value = values[ink];
        inks[ink].units = total.units[ink];
        out << " Ink Name: " << inks[ink].name << amountLabel << inks[ink].value << " Ink Units: " << inks[ink].units
            << '\n';
    }
    return inks;
}
} // namespace

std::string GetJDFColorName(const std::string& inkCode)
{
    for (const SInkName& ink : INK_NAMES)
        if (inkCode == ink.code)
            return ink.name;
    // Empty means that the code is not in the table; InkName relies on this to fall back to the
    // code itself.
    return std::string();
}

int ValidInkCount(const Events::PrintingImageComplete& image)
{
    // The count comes from the printer and bounds the index into inkUsages, so a count of -1
    // becomes 0 and one above MAX_INK_USAGES becomes that maximum.
    return std::clamp<int>(image.inkCount, 0, Events::MAX_INK_USAGES);
}

// Adds one finished image to the job's record. Ink, media, length and time amounts are appended
// per image and summed later by FillConsumptionReport, while copies, media description and the
// canceled flag are overwritten, so the latest image decides them.
void AddImageToConsumption(InkMediaData& record, const Events::PrintingImageComplete& image)
{
    const int inkCount = ValidInkCount(image);
    record.canceled = image.canceled;
    record.inkCount = inkCount;

    InkMediaData::INK consumption;
    for (int ink = 0; ink < inkCount; ++ink)
    {
        const Events::InkUsage& usage = image.inkUsages[ink];
        // An ink is identified by its position. If the first image has two inks and the next has
        // four, entries 0 and 1 stay and entries 2 and 3 are added, named after the image that
        // first brought them.
        if (record.inkConsumptionTotal.names.size() <= static_cast<size_t>(ink))
        {
            // Both totals grow together, so one index means the same ink in consumption and in
            // wastage.
            for (InkMediaData::INK* total : {&record.inkConsumptionTotal, &record.inkWastageTotal})
            {
                total->names.push_back(InkName(usage.inkName.in()));
                // Stays at zero here; Totals adds the images' amounts to it when the report is
                // made.
                total->values.push_back(0.0);
                total->units.push_back(usage.units.in());
            }
        }
        consumption.values.push_back(Measured(usage.consumption));
    }
    const double mediaPrinted = Measured(image.mediaPrinted);
    record.mediaPrinted.push_back(mediaPrinted);
    record.imageInkConsumption.push_back(consumption);
    // A canceled image counts twice on purpose of the report: its amounts are in the consumption
    // lists already and go into the wastage lists as well.
    if (image.canceled)
    {
        record.imageMediaWastage.push_back(mediaPrinted);
        record.imageInkWastage.push_back(consumption);
    }

    record.printsPerJob = image.printsPerJob;
    record.copiesPrinted = image.copiesPrinted;
    record.totalCopies = image.totalCopies;
    record.mediaName = image.mediaName.in();
    record.mediaType = image.mediaType.in();
    record.mediaWidth = Measured(image.mediaWidth);
    record.mediaHeight = Measured(image.mediaHeight);
    record.mediaGrade = Measured(image.mediaGrade);
    record.mediaUnits = image.mediaUnits.in();
    record.mediaIntegrationId = image.mediaIntegrationId.in();

    const double mediaLength = Measured(image.mediaLength);
    record.mediaLengths.push_back(mediaLength);
    // Holds the length of the last canceled image only; a later image that completes leaves it in
    // place.
    if (image.canceled)
        record.canceledMediaLength = mediaLength;
    record.timeDurations.push_back(Measured(image.timeDuration));
    record.startTimes.push_back(image.timeStarted.in());
}

void FillConsumptionReport(const InkMediaData& record, EventData& report, std::ostream& out)
{
    report.eventType = 2;
    // Follows the last image added: an earlier canceled image does not matter once a later one has
    // completed.
    report.jobState = record.canceled ? 5 : 4;
    report.consumptionReport = true;
    report.percentComplete = 100;
    report.printsPerJob = record.printsPerJob;
    report.copiesPrinted = record.copiesPrinted;
    report.mediaName = record.mediaName;
    report.mediaType = record.mediaType;
    report.mediaWidth = record.mediaWidth;
    report.mediaHeight = record.mediaHeight;
    report.mediaGrade = record.mediaGrade;
    report.mediaUnits = record.mediaUnits;
    report.mediaIntegrationId = record.mediaIntegrationId;
    report.copyTarget = record.totalCopies;

    // Includes the canceled images' lengths; the canceled length below is reported beside this sum
    // and not taken off it.
    report.mediaConsumptionLength = POINTS_PER_INCH * Sum(record.mediaLengths);
    out << "Sending MediaConsumptionLength to QZ(Points): " << report.mediaConsumptionLength << '\n';
    report.canceledMediaLength = POINTS_PER_INCH * record.canceledMediaLength;

    report.timeDuration = Sum(record.timeDurations);
    // The start of the first image added is the start of the job. Without images, the report keeps
    // the start time it came with.
    if (!record.startTimes.empty())
        report.startTime = record.startTimes.front();
    out << "Sending TimeDuration to QZ(Sec): " << report.timeDuration << '\n';
    out << "Sending StartTime to QZ: " << report.startTime << '\n';

    report.mediaConsumption = Sum(record.mediaPrinted);
    out << "Sending MediaConsumption to QZ: " << report.mediaConsumption << '\n';

    // The totals have an entry for every ink any image had: an ink the last
    // image did not use still reports what the earlier ones used of it.
    report.inkCount = static_cast<int>(std::min(record.inkConsumptionTotal.names.size(),
                                                record.inkWastageTotal.names.size()));

    // If two images used 1.5 and 0.5 of an ink and the second was canceled, consumption is 2.0 and
    // wastage 0.5.
    const std::vector<double> consumed = Totals(record.inkConsumptionTotal, record.imageInkConsumption);
    out << "Sending InkConsumption to QZ: \n";
    report.inkConsumption =
        ReportInks(record.inkConsumptionTotal, consumed, report.inkCount, " Ink Consumption: ", out);

    report.mediaWastage = Sum(record.imageMediaWastage);
    out << "Sending MediaWastage to QZ: " << report.mediaWastage << '\n';

    const std::vector<double> wasted = Totals(record.inkWastageTotal, record.imageInkWastage);
    out << "Sending InkWastage to QZ: \n";
    // Uses the same ink count as the consumption, so an ink without waste is still listed, with 0.
    report.inkWastage = ReportInks(record.inkWastageTotal, wasted, report.inkCount, " Ink Wastage: ", out);
}
