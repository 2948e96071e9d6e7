// Job-server events into printer event records.

#include "AdapterEventHandler.h"

#include "InkMediaConsumption.h"
#include "JobServerCodes.h"
#include "Logger.h"
#include "MarloMachine.h"
#include "StringUtils.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace Events = QvORB::AdapterEvents;

namespace
{
// Pairs a job-server code with its trace text. The tables are searched by value rather than
// indexed, because the codes have gaps.
struct SStateLine
{
    int value;
    const char* line;
};

// Trace texts only; what goes into a record does not depend on this table. Stages 6, 9 to 11 and
// 17 have no entry and add no line to the trace.
const SStateLine IMPORT_STAGE_LINES[] = {
    {2, "PREPROC_INITIALIZED "}, {3, "PREPROC_PENDING "},        {4, "PREPROC_FILEMOVE "},
    {5, "PREPROC_COMPILE "},     {7, "PREPROC_PROCESSING "},     {8, "PREPROC_FILECOPY "},
    {12, "PREPROC_COMPLETE "},   {13, "PREPROC_CANCELED "},      {14, "PREPROC_DRIVE_ERROR "},
    {15, "PREPROC_DECODE_ERROR "}, {16, "PREPROC_RESOLUTION_ERROR "}, {18, "PREPROC_FAILED "},
};

// Status 6 has no entry, so a ticket event with it is traced by its number alone.
const SStateLine PRINT_STATUS_LINES[] = {
    {0, "Print INACTIVE"}, {1, "Print LOADING"},    {2, "Print PENDING"},      {3, "Print ACTIVE"},
    {4, "Print COMPLETE"}, {5, "Print INCOMPLETE"}, {7, "Print UNKNOWN_STATE"},
};

// The import stage that completes an import, and those that end it
// failed: canceled, drive, decode or resolution error, failed.
const int STAGE_COMPLETE = 12;
const int FAILED_STAGES[] = {13, 14, 15, 16, 18};

// Tells whether a stage is final: 12 and 13 give true, while 8 (still copying) and 17 (in neither
// constant) give false.
bool EndsImport(int stage)
{
    return stage == STAGE_COMPLETE ||
           std::find(std::begin(FAILED_STAGES), std::end(FAILED_STAGES), stage) != std::end(FAILED_STAGES);
}

// Taking the array by reference lets N come from the table itself, so a new entry needs no count
// elsewhere. A value without an entry writes nothing.
template <size_t N>
void WriteStateLine(std::ostream& out, const SStateLine (&lines)[N], int value)
{
    for (const SStateLine& entry : lines)
        if (entry.value == value)
            out << entry.line << '\n';
}
} // namespace

// The stream is kept by reference, so it must outlive the handler.
CAdapterEventHandler::CAdapterEventHandler(std::ostream& trace, bool waitForDelivery)
    : m_logger(Logger::Initialise()), m_waitForDelivery(waitForDelivery), m_trace(trace)
{
}

// Collects the trace text in a local buffer while HandleEvent fills the record, writes that text,
// and only then forwards the record. An exception from a step or from forwarding ends in the log,
// and the event is dropped.
void CAdapterEventHandler::HandleSubscription(const CORBA::Any& event)
{
    // Owned here until it is forwarded, so the paths that don't forward (unknown kind, high
    // eventType, exception) free it.
    auto data = std::make_unique<EventData>();
    m_logger->Log(5, L"Inside QvAdapterCallback::handleSubscription()");
    std::ostringstream out;
    try
    {
        const bool handled = HandleEvent(event, *data, out);
        // The trace goes out before forwarding, which may wait for delivery or throw. Emptying the
        // buffer afterwards keeps the catch handlers from writing the same text twice, as
        // WriteTrace ignores empty text.
        WriteTrace(out.str());
        out.str(std::string());
        // The steps set types 0 to 4: import ended, image printed, job status or percentage, data
        // changed, printer state. A step that returns early leaves eventType at its initial value,
        // and this test then judges that value.
        if (handled && data->eventType < 5)
        {
            const std::shared_ptr<CMarloMachine> machine = CMarloMachine::GetInstance();
            // Ownership passes to the machine object here. The machine is fetched first, so if
            // that throws, the record still belongs to the unique_ptr and is freed.
            machine->ForwardEventData(data.release(), m_waitForDelivery);
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        // Writes whatever the step had gathered before it threw; nothing is left to write when
        // forwarding was what failed.
        WriteTrace(out.str());
        m_logger->Log(5, L"QvAdapterCallback::handleSubscription-->Service Exception caught.");
    }
    catch (...)
    {
        WriteTrace(out.str());
        m_logger->Log(5, L"QvAdapterCallback::handleSubscription--> Unknown Exception caught.");
    }
}

// The result says that a kind was recognised, not that the record was filled: an import start or a
// negative percentage also gives true.
bool CAdapterEventHandler::HandleEvent(const CORBA::Any& event, EventData& data, std::ostream& out)
{
    // Extraction makes these point into the any, which keeps ownership. They must not be deleted
    // and are valid only while the event lives.
    const Events::RTLImport* importStarted = nullptr;
    const Events::ImportStateChanged* importState = nullptr;
    const Events::PrinterStateChanged* printerState = nullptr;
    const Events::TicketStateChanged* ticketState = nullptr;
    const Events::PrintingJobPercentageChanged* percentage = nullptr;
    const Events::PrintingImageComplete* image = nullptr;
    const Events::DataChanged* dataChanged = nullptr;

    if (event >>= importStarted)
    {
        handleRTLImportEvent(importStarted, &data, out);
    }
    else if (event >>= importState)
    {
        handleImportStateChangedEvent(importState, &data, out);
    }
    else if (event >>= printerState)
    {
        out << "Printer State Changed to" << printerState->state.state;
        data.eventType = 4;
        data.printerState = printerState->state;
    }
    else if (event >>= ticketState)
    {
        handleTicketStateChangedEvent(ticketState, &data, out);
    }
    else if (event >>= percentage)
    {
        handlePrintJobPercentageEvent(percentage, &data, out);
    }
    else if (event >>= image)
    {
        handlePrintingImageCompletedEvent(image, &data, out);
    }
    else if (event >>= dataChanged)
    {
        handleDataChangedEvent(dataChanged, &data, out);
    }
    else
    {
        return false;
    }
    return true;
}

// Only traces the start; the record is left untouched, hence the unnamed parameter.
void CAdapterEventHandler::handleRTLImportEvent(const Events::RTLImport* event, EventData*, std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handleRTLImportEvent--> import_started_event is NULL.");
        return;
    }
    out << "Import started: " << "Filename/path: " << event->path.in() << "/" << event->fileName.in()
        << " TransactionID: " << event->transactionId << " PrintQueueID: " << event->printQueueId
        << " PrintImageID: " << event->printImageId << " PrintComponentID: " << event->printComponentId << '\n';
}

void CAdapterEventHandler::handleImportStateChangedEvent(const Events::ImportStateChanged* event, EventData* data,
                                                         std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handleImportStateChangedEvent--> state_changed_event is NULL.");
        return;
    }
    out << "Import state changed: " << " TransactionID: " << event->transactionId << " Stage: " << event->stage
        << " Status: " << event->status << '\n';
    WriteStateLine(out, IMPORT_STAGE_LINES, event->stage);
    // Intermediate stages are traced but not recorded, unless their status is 0. Stage 5 with
    // status 1 leaves the record alone, stage 5 with status 0 gives jobState 5, and stage 12 gives
    // jobState 12 whatever its status.
    if (EndsImport(event->stage) || event->status == 0)
    {
        data->eventType = 0;
        data->queueUID = event->jobId;
        // Holds an import stage here but a print status for eventType 2, so a reader must check
        // eventType before interpreting jobState.
        data->jobState = event->stage;
    }
}

void CAdapterEventHandler::handleTicketStateChangedEvent(const Events::TicketStateChanged* event, EventData* data,
                                                         std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handleTicketStateChangedEvent--> ticket_state_changed_event is NULL.");
        return;
    }
    data->eventType = 2;
    data->queueUID = event->jobId;
    data->jobState = event->status;
    // The percentage and image steps set jobState without printStatus, so a filled printStatus
    // marks a real status change among the type 2 records made here.
    data->printStatus = event->status;
    out << "Ticket state changed: " << " TicketID: " << event->ticketId << " Status: " << event->status
        << " Job ID:" << event->jobId << '\n';
    out << " data->queueUID : " << data->queueUID << '\n';
    if (event->status == PRINT_ACTIVE)
        out << "Ticket printing\n";
    else if (event->status == PRINT_INACTIVE)
        out << "Ticket finished printing (canceled or completed)\n";
    WriteStateLine(out, PRINT_STATUS_LINES, event->status);
}

void CAdapterEventHandler::handlePrintJobPercentageEvent(const Events::PrintingJobPercentageChanged* event,
                                                         EventData* data, std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handlePrintJobPercentageEvent--> job_percentage_changed_event is NULL.");
        return;
    }
    out << "Job Percentage Changed: " << " JobID: " << event->jobId << " Job Name: " << event->jobName.in()
        << " Percentage Complete: " << event->percentComplete
        << " Total Percentage Complete: " << event->totalPercentComplete << " Copy Target: " << event->copyTarget
        << " Copy Current: " << event->copyCurrent << '\n';
    // A negative percentage tells nothing of the job: not forwarded.
    if (event->totalPercentComplete < 0)
        return;
    // Shares type 2 with ticket changes; jobState 3 is the code the status table lists as "Print
    // ACTIVE", so progress reads as a job still printing.
    data->eventType = 2;
    data->jobState = 3;
    data->queueUID = event->jobId;
    // The record carries the total; the event's separate percentComplete appears only in the
    // trace.
    data->percentComplete = event->totalPercentComplete;
    data->copyTarget = event->copyTarget;
    data->copyCurrent = event->copyCurrent;
    // The same number as text: 42 becomes "42".
    data->str_JDFStatus = std::to_wstring(event->totalPercentComplete);
    out << "Forwarding Percentage complete : " << StringUtils::stringFromwstring(data->str_JDFStatus) << '\n';
}

void CAdapterEventHandler::handlePrintingImageCompletedEvent(const Events::PrintingImageComplete* event,
                                                             EventData* data, std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handlePrintingImageCompletedEvent--> "
                         L"job_printing_image_complete_event is NULL.");
        return;
    }
    out << "Job Complete Data: \n";
    out << " JobID: " << event->jobId << " Job Name: " << event->jobName.in() << " Print Function: "
        << event->printFunction << " Copies Printed: " << event->copiesPrinted << " Total Copies: "
        << event->totalCopies << " Completed: " << event->completed << " Canceled: " << event->canceled
        << " DoubleSided: " << event->doubleSided << " Time Started: " << event->timeStarted.in()
        << " Time Duration: " << event->timeDuration << " Time Units: " << event->timeUnits.in()
        << " Image Width: " << event->imageWidth << " Image Length: " << event->imageLength
        << " Media Length: " << event->mediaLength << " Prints Per Job: " << event->printsPerJob
        << " Media Name: " << event->mediaName.in() << " Media IntegrationId: " << event->mediaIntegrationId.in()
        << " Media Type: " << event->mediaType.in() << " Media Width: " << event->mediaWidth
        << " Media Height: " << event->mediaHeight << " Media Grade: " << event->mediaGrade
        << " Media Offset: " << event->mediaOffset << " Media Units: " << event->mediaUnits.in()
        << " Media Printed: " << event->mediaPrinted << '\n';
    out << "Total Ink Usage: \n";
    // The loop runs to the clamped count, not to the count the event claims, so it stays inside
    // the ink array.
    const int inkCount = ValidInkCount(*event);
    for (int ink = 0; ink < inkCount; ++ink)
    {
        const Events::InkUsage& usage = event->inkUsages[ink];
        out << " Ink Name: " << usage.inkName.in() << " Ink Consumption: " << usage.consumption
            << " Ink Units: " << usage.units.in() << '\n';
    }

    data->queueUID = event->jobId;
    // Stays 3 even for a canceled image; the canceled flag travels in the image itself.
    data->jobState = 3;
    // The image is then copied whole, because the event belongs to the any while the record can
    // outlive this call when delivery is not awaited.
    data->eventType = 1;
    // The machine object adds it to the job's consumption.
    data->image = std::make_unique<Events::PrintingImageComplete>(*event);
}

void CAdapterEventHandler::handleDataChangedEvent(const Events::DataChanged* event, EventData* data,
                                                  std::ostream& out)
{
    if (event == nullptr)
    {
        m_logger->Log(5, L"QvAdapterCallback::handleDataChangedEvent--> job_data_changed_event is NULL.");
        return;
    }
    out << "Data options changed: \n";
    out << "Id: " << event->id << " Integration Id: " << event->integrationId.in() << " Category: "
        << event->category << " Change Type: " << event->changeType << " Key: " << event->key.in()
        << " Value: " << event->value.in() << '\n';
    // For this kind queueUID holds the id of the changed data item, not a job id.
    data->queueUID = event->id;
    data->eventType = 3;
    data->dataCategory = event->category;
    data->dataChangeType = event->changeType;
    data->dataIntegrationId = event->integrationId.in();
    data->dataKey = event->key.in();
    data->dataValue = event->value.in();
}

void CAdapterEventHandler::WriteTrace(const std::string& text)
{
    if (text.empty())
        return;
    // Keeps the texts of concurrent calls on this handler from interleaving; empty texts return
    // before taking the lock.
    std::lock_guard<std::mutex> lock(m_traceMutex);
    m_trace << text << std::flush;
}
