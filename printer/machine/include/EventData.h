#pragma once

// The printer event record: one job-server event on its way from the event
// servant (or the machine object) through the machine object to the event
// monitor's receivers, and the running consumption of a printer job.
//
// An EventData is a job event through its first base and a device event
// through its second: an IDeviceEvent* is turned back into the record with
// a derived-class cast (AsEventData), never by reinterpreting the address.
// Whoever holds a record last deletes it through either base.

#include "IDeviceEvent.h"
#include "IDeviceJobEvent.h"
#include "IJobEventReceipt.h"
#include "QvORB.hh"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventData : public IDeviceJobEvent, public IDeviceEvent
{
public:
    // One ink amount of a consumption report.
    struct INK
    {
        std::string name;   // JDF colour name
        double value = 0.0; // amount in units
        std::string units;
    };

    EventData() = default;
    // Frees the two ink arrays too (null is fine).
    ~EventData() override;
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;

    // Printer job id on the job server; for a data-changed event its id.
    int32_t queueUID = -1;
    // The connector's queue entry id, filled from the machine's job map.
    std::wstring queueEntryID;
    // Import stage, print status, or 3 for progress and images, 4/5 for the
    // end-of-printing consumption report; -1 when the event has none.
    int32_t jobState = -1;
    QvORB::Adapter::PrinterState printerState{};
    // Device job status number set by the machine object.
    int32_t deviceJobStatus = -1;
    std::wstring str_JDFStatus;
    // 0 import state, 1 image completed, 2 job progress, 3 data changed,
    // 4 printer state, 5 none.
    int32_t eventType = 5;
    int32_t percentComplete = -1;
    // Entries of each ink array; the arrays exist only on consumption
    // reports (new[] of exactly inkCount entries).
    int32_t inkCount = 0;
    INK* inkConsumption = nullptr;
    INK* inkWastage = nullptr;
    double mediaWastage = 0.0;
    double canceledMediaLength = 0.0;
    double mediaWidth = 0.0;
    double mediaHeight = 0.0;
    double mediaGrade = 0.0;
    double mediaConsumption = 0.0;
    double timeDuration = 0.0;
    std::string mediaName;
    std::string mediaType;
    std::string mediaIntegrationId;
    std::string mediaProductId;
    std::string mediaUnits;
    // "YYYY-MM-DD hh:mm:ss" as the job server sends it.
    std::string startTime;
    std::wstring devCaps;
    std::wstring deviceId;
    int32_t copiesPrinted = 0;
    int32_t copyTarget = 0;
    bool hasDevCaps = false;
    // The job server cannot reach the printer: printerState is not its
    // state.
    bool linkLost = false;
    // Set only on data-changed events (eventType 3); -1 elsewhere.
    int32_t dataChangeType = -1;
    int32_t dataCategory = -1;
    std::string dataIntegrationId;
    std::string dataKey;
    std::string dataValue;
    double mediaConsumptionLength = 0.0;
    bool jobDeleted = false;
    bool imagePrinted = false;
    bool jobCanceled = false;
    // The event ends its entry with the consumption of the images its
    // printer jobs printed, whatever its status.
    bool consumptionReport = false;
    int32_t printsPerJob = 0;
    int32_t copyCurrent = 0;
    // The print status of a ticket state event (also in jobState); -1 for
    // any other event.
    int32_t printStatus = -1;
    // The image of an image-complete event, for the job's consumption.
    std::unique_ptr<QvORB::AdapterEvents::PrintingImageComplete> image;
    // Told once the event monitor applied or kept the event (a queue
    // entry's end: the printer job book keeps it until then).
    std::shared_ptr<IJobEventReceipt> receipt;
};

// The record behind a device event the machine object handed out.
inline EventData* AsEventData(IDeviceEvent* event)
{
    return static_cast<EventData*>(event);
}

// The record behind a job event the machine object handed out.
inline EventData* AsEventData(IDeviceJobEvent* event)
{
    return static_cast<EventData*>(event);
}

// The running ink and media consumption of one printer job, image by image.
struct InkMediaData
{
    // Parallel lists: entry i of each belongs to ink i.
    struct INK
    {
        std::vector<std::string> names;
        std::vector<double> values;
        std::vector<std::string> units;
    };

    INK inkWastageTotal;
    INK inkConsumptionTotal;
    std::vector<double> mediaPrinted;
    std::vector<INK> imageInkConsumption;
    std::vector<INK> imageInkWastage;
    std::vector<double> timeDurations;
    std::vector<std::string> startTimes;
    std::vector<double> mediaLengths;
    std::vector<double> imageMediaWastage;
    // Of one printer job at most the job server's 16 bits; an entry's
    // several printer jobs sum beyond them.
    int32_t copiesPrinted = 0;
    int32_t totalCopies = 0;
    bool canceled = false;
    int32_t inkCount = 0;
    std::string mediaName;
    std::string mediaType;
    double mediaWidth = 0.0;
    double mediaHeight = 0.0;
    double mediaGrade = 0.0;
    std::string mediaUnits;
    std::string mediaIntegrationId;
    double canceledMediaLength = 0.0;
    int16_t printsPerJob = 0;
};
