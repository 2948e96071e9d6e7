// Printer job events into the event monitor's job event records.

#include "JobEventInterpreter.h"

#include "DeviceJobEventInfo.h"
#include "EventData.h"
#include "IJobEventDispatcher.h"
#include "JobServerCodes.h"
#include "Logger.h"
#include "MarloMachine.h"
#include "StringUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
// Printer inches to microns, square feet to square points; ink amounts
// in thousandths.
const double MICRONS_PER_INCH = 25400.0;
const double SQUARE_POINTS_PER_SQUARE_FOOT = 746496.0;
const double INK_FACTOR = 0.001;

// Device job statuses of the machine object.
const int STATUS_IMAGE_PRINTED = 6;

// JDF media units.
const int MEDIA_UNIT_ROLL = 2;
const int MEDIA_UNIT_SHEET = 3;

// Cut toward zero; values beyond int's range (the job server's numbers are
// not trusted) stop at its ends, and NaN is 0.
int32_t CutToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    return static_cast<int32_t>(std::clamp(cut, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// A part of a date or time read as a decimal integer (0 when it is none),
// held far inside int so that the date arithmetic cannot overflow.
int DatePart(const std::string& text)
{
    const int bound = 1000000;
    return std::clamp(StringUtils::StringToInteger(text), -bound, bound);
}

// The parts before the first and after the last separator, and what lies
// between them (0 when missing).
void SplitDate(const std::string& text, char separator, int& first, int& middle, int& last)
{
    const size_t firstSeparator = text.find(separator);
    const size_t lastSeparator = text.rfind(separator);
    first = DatePart(text.substr(0, firstSeparator));
    if (firstSeparator == std::string::npos)
    {
        middle = last = 0;
        return;
    }
    middle = lastSeparator > firstSeparator
                 ? DatePart(text.substr(firstSeparator + 1, lastSeparator - firstSeparator - 1))
                 : 0;
    last = DatePart(text.substr(lastSeparator + 1));
}

// Start and end of printing from the start time text ("YYYY-MM-DD
// hh:mm:ss") and the duration in seconds, cut to whole seconds.
void FillPrintDates(const EventData& event, CDeviceJobEventInfo& info)
{
    const size_t blank = event.startTime.find(' ');
    const std::string date = event.startTime.substr(0, blank);
    const std::string time = blank == std::string::npos ? std::string() : event.startTime.substr(blank + 1);
    int year, month, day, hour, minute, second;
    SplitDate(date, '-', year, month, day);
    SplitDate(time, ':', hour, minute, second);
    info.dtPrintStart = JDF::MyDate(year, month, day, hour, minute, second);
    info.dtPrintEnd = JDF::MyDate(info.dtPrintStart.GetSecondsSince1970() + CutToInt(event.timeDuration));
}

// Clamped to the report's ink arrays: none when either is missing.
int ReportInkCount(const EventData& event)
{
    if (event.inkConsumption == nullptr || event.inkWastage == nullptr)
        return 0;
    return std::max(event.inkCount, 0);
}

void FillEndedJob(const EventData& event, CDeviceJobEventInfo& info)
{
    MediaInkInfo& media = info.mediaInkInfo;
    info.bJobEnded = true;
    media.nMediaWidth = CutToInt(POINTS_PER_INCH * event.mediaWidth);
    media.nMediaHeight = CutToInt(POINTS_PER_INCH * event.mediaHeight);
    media.nMediaThickness = CutToInt(MICRONS_PER_INCH * event.mediaGrade);
    // The job server's texts are UTF-8, or Latin-1 where they are no UTF-8.
    media.strMediaName = StringUtils::XMLTextFromUTF8(event.mediaName);
    media.strMediaType = StringUtils::XMLTextFromUTF8(event.mediaType);
    // The job server names roll media "Web" or "Roll".
    if (event.mediaType == "Web" || event.mediaType == "Roll")
        media.nMediaUnit = MEDIA_UNIT_ROLL;
    else if (event.mediaType == "Sheet")
        media.nMediaUnit = MEDIA_UNIT_SHEET;

    media.dPrintedArea = SQUARE_POINTS_PER_SQUARE_FOOT * event.mediaConsumption;
    info.nCopyCount = CutToInt(static_cast<double>(event.copiesPrinted) * event.printsPerJob);
    if (media.nMediaUnit == MEDIA_UNIT_SHEET)
        media.dSheetsPrinted = event.copiesPrinted;
    else if (media.nMediaUnit == MEDIA_UNIT_ROLL)
        media.dPrintedLength = event.mediaConsumptionLength;
    media.dWasteArea = SQUARE_POINTS_PER_SQUARE_FOOT * event.mediaWastage;
    media.dSheetsWasted = event.jobCanceled ? 1 : 0;
    if (media.nMediaUnit == MEDIA_UNIT_ROLL)
        media.dWasteLength = event.canceledMediaLength;
    info.nTotalAmount = info.nCopyCount;
    media.strMediaProductID = StringUtils::XMLTextFromUTF8(event.mediaProductId);

    const int inkCount = ReportInkCount(event);
    media.SetInkCount(inkCount);
    for (int ink = 0; ink < inkCount; ++ink)
    {
        media.pInks[ink].strName = StringUtils::XMLTextFromUTF8(event.inkConsumption[ink].name);
        media.pInks[ink].dConsumption = INK_FACTOR * event.inkConsumption[ink].value;
        media.pInks[ink].dWastage = INK_FACTOR * event.inkWastage[ink].value;
    }
}

IJobEventDispatcher::EVENT_TYPE TypeOf(const EventData& event)
{
    if (event.imagePrinted)
        return IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS;
    if (event.jobDeleted)
        return IJobEventDispatcher::EVENT_JOB_DELETED;
    return IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE;
}
} // namespace

CJobEventInterpreter::CJobEventInterpreter() : m_logger(Logger::Initialise())
{
}

void CJobEventInterpreter::Init(IMachine* machine)
{
    m_machine = MarloMachineOf(machine);
}

IEventPreProcessor* CJobEventInterpreter::GetEventPreProcessor()
{
    return nullptr;
}

bool CJobEventInterpreter::DoesEventNeedHandling(IDeviceJobEvent*)
{
    return true;
}

IDeviceJobEvent* CJobEventInterpreter::GetMachineJobEvent(IDeviceJob*, std::wstring&)
{
    return nullptr;
}

bool CJobEventInterpreter::InterpretEvent(IDeviceJobEvent* jobEvent, IJobEventDispatcher* dispatcher,
                                          CDeviceJobEventInfo* info)
{
    m_logger->Log(5, L"Inside CJobEventInterpreter::InterpretEvent()");
    // Deleted on every way out; its destructor frees the ink arrays too.
    std::unique_ptr<EventData> event(AsEventData(jobEvent));
    try
    {
        info->strQueueEntryID = event->queueEntryID;
        info->nDeviceJobStatus = event->deviceJobStatus;
        info->strStatusMsg = event->str_JDFStatus;
        info->receipt = event->receipt;
        if (event->timeDuration > 0)
            FillPrintDates(*event, *info);

        const bool canceled = event->deviceJobStatus == STATUS_CANCELED && event->jobCanceled;
        if (event->deviceJobStatus == STATUS_PRINTED || canceled || event->consumptionReport)
        {
            FillEndedJob(*event, *info);
        }
        else if (event->deviceJobStatus == STATUS_IMAGE_PRINTED)
        {
            if (event->timeDuration > 0)
            {
                info->nCopyCount = event->copiesPrinted;
                info->bPrintingProgress = true;
            }
            else
            {
                info->nPercentComplete = event->percentComplete;
                info->nTotalAmount = event->copyTarget;
            }
        }
        dispatcher->OnJobEvent(TypeOf(*event), info);
    }
    catch (...)
    {
        m_logger->Log(5, L"CJobEventInterpreter::InterpretEvent : Exception caught.");
        return false;
    }

    delete[] event->inkConsumption;
    delete[] event->inkWastage;
    event->inkConsumption = nullptr;
    event->inkWastage = nullptr;
    event.reset();
    m_logger->Log(5, L"Exiting CJobEventInterpreter::InterpretEvent()");
    return true;
}
