// Printer events as the job server sends them: completed images with any
// ink count, ink codes, amounts, media and times, summed into a job's
// end-of-printing report, and that report (or a progress event with any
// start time text and duration) through the job event interpreter. The
// report's ink arrays hold its ink count, never more than an image's ink
// array; the interpreter copies exactly that many inks and frees the event.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "DeviceJobEventInfo.h"
#include "EventData.h"
#include "IJobEventDispatcher.h"
#include "InkMediaConsumption.h"
#include "JobEventInterpreter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace
{
namespace Events = QvORB::AdapterEvents;

// Keeps the ink count of the last record it was given.
class CInkCountingDispatcher : public IJobEventDispatcher
{
public:
    int Init(IStatusSignalGenerator*, IJobAuditor*, IJDFTicketController*) override { return 0; }
    int OnJobEvent(EVENT_TYPE, void* info) override
    {
        inkCount = static_cast<CDeviceJobEventInfo*>(info)->mediaInkInfo.GetInkCount();
        return 0;
    }
    bool Startup() override { return true; }
    bool Shutdown() override { return true; }

    int inkCount = -1;
};

std::unique_ptr<Events::PrintingImageComplete> Image(FuzzedDataProvider& input)
{
    auto image = std::make_unique<Events::PrintingImageComplete>();
    image->jobId = 7;
    image->inkCount = input.ConsumeIntegral<int16_t>();
    const size_t inks = input.ConsumeIntegralInRange<size_t>(0, Events::MAX_INK_USAGES);
    for (size_t ink = 0; ink < inks; ++ink)
    {
        image->inkUsages[ink].inkName = input.ConsumeRandomLengthString(4).c_str();
        image->inkUsages[ink].consumption = input.ConsumeFloatingPoint<double>();
        image->inkUsages[ink].units = input.ConsumeRandomLengthString(4).c_str();
    }
    image->canceled = input.ConsumeBool();
    image->copiesPrinted = input.ConsumeIntegral<int16_t>();
    image->totalCopies = input.ConsumeIntegral<int16_t>();
    image->printsPerJob = input.ConsumeIntegral<int16_t>();
    image->mediaLength = input.ConsumeFloatingPoint<double>();
    image->mediaPrinted = input.ConsumeFloatingPoint<double>();
    image->mediaWidth = input.ConsumeFloatingPoint<double>();
    image->mediaHeight = input.ConsumeFloatingPoint<double>();
    image->mediaGrade = input.ConsumeFloatingPoint<double>();
    image->timeDuration = input.ConsumeFloatingPoint<double>();
    image->timeStarted = input.ConsumeRandomLengthString(32).c_str();
    image->mediaType = input.PickValueInArray({"Web", "Sheet", "Roll"});
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzzsupport::SilenceLog(), true);
    (void)silenced;
    fuzzsupport::CGuardedInput guard;
    FuzzedDataProvider input(data, size);

    InkMediaData record;
    const int images = input.ConsumeIntegralInRange(0, 6);
    for (int image = 0; image < images; ++image)
        AddImageToConsumption(record, *Image(input));
    auto* report = new EventData;
    std::ostringstream lines;
    FillConsumptionReport(record, *report, lines);
    if (report->inkCount < 0 || report->inkCount > Events::MAX_INK_USAGES || report->inkConsumption == nullptr ||
        report->inkWastage == nullptr)
        std::abort();

    report->deviceJobStatus = input.PickValueInArray({6, 9, 11, 12});
    report->jobCanceled = input.ConsumeBool();
    report->imagePrinted = input.ConsumeBool();
    if (input.ConsumeBool())
    {
        report->startTime = input.ConsumeRandomLengthString(40);
        report->timeDuration = input.ConsumeFloatingPoint<double>();
    }
    const bool ended = report->deviceJobStatus == 11 || (report->deviceJobStatus == 9 && report->jobCanceled);
    const int inkCount = report->inkCount;

    CJobEventInterpreter interpreter;
    CInkCountingDispatcher dispatcher;
    CDeviceJobEventInfo info;
    if (!interpreter.InterpretEvent(report, &dispatcher, &info))
        std::abort();
    if (ended && dispatcher.inkCount != inkCount)
        std::abort();
    return 0;
}
