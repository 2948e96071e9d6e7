/*
 * Turns a scenario into the list of events a printer would send for one job, without sending
 * anything or keeping any state. Small builders each fill one adapter event and pass it to Make,
 * which packs it into an any together with its type. ImportEvents and PrintingEvents then put
 * these in order for the scenario's kind. A job's full story is the first list followed by the
 * second, and the order within each list is the order of sending.
 */
#include "ScenarioEvents.h"

namespace Events = QvORB::AdapterEvents;
using QvJobServerDouble::PrintScenario;

namespace
{
// Print statuses of TicketStateChanged.
const CORBA::Long PRINT_INACTIVE = 0;
const CORBA::Long PRINT_ACTIVE = 3;
// A status the connector reads as stopped or failed.
const CORBA::Long PRINT_FAILED = 6;
// What a paused job reports between its percentages: loading, pending,
// incomplete, unknown.
const CORBA::Long PAUSE_STATUSES[] = {1, 2, 5, 7};

// Import stages.
const CORBA::Long STAGE_PENDING = 3;
const CORBA::Long STAGE_PROCESSING = 7;
const CORBA::Long STAGE_COMPLETE = 12;
const CORBA::Long STAGE_FAILED = 18;

// DataChanged: a job (category 0) deleted (change type 2).
const CORBA::Long CATEGORY_JOB = 0;
const CORBA::Long CHANGE_DELETED = 2;

// Inserting by reference copies the record into the any, so the builders can pass their local
// structs. The caller gives the type that belongs to the record; nothing here checks that the two
// match.
template <typename Event>
SPrinterEvent Make(const Event& record, CORBA::ULong type)
{
    SPrinterEvent event;
    event.event <<= record;
    event.type = type;
    return event;
}

// The job's id serves as the transaction id too, so both fields point to the same job.
SPrinterEvent ImportState(CORBA::Short jobId, CORBA::Long stage, CORBA::Long status)
{
    Events::ImportStateChanged event;
    event.stage = stage;
    event.status = status;
    event.transactionId = jobId;
    event.jobId = jobId;
    return Make(event, Events::EVENT_IMPORT_STATE_CHANGED);
}

// As with imports, one number fills both ids: ticket 5 is always job 5.
SPrinterEvent Ticket(CORBA::Short jobId, CORBA::Long status)
{
    Events::TicketStateChanged event;
    event.status = status;
    event.ticketId = jobId;
    event.jobId = jobId;
    return Make(event, Events::EVENT_TICKET_STATE_CHANGED);
}

// The job is a single copy, so its own percentage and the total are the same.
SPrinterEvent Percentage(CORBA::Short jobId, const std::string& jobName, CORBA::Short percent)
{
    Events::PrintingJobPercentageChanged event;
    event.jobId = jobId;
    event.jobName = jobName.c_str();
    event.percentComplete = percent;
    event.totalPercentComplete = percent;
    event.copyCurrent = 1;
    event.copyTarget = 1;
    return Make(event, Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED);
}

// One copy on 54-inch media, 20 inches long (half of it when canceled),
// with four inks.
SPrinterEvent ImageComplete(CORBA::Short jobId, const std::string& jobName, const std::string& mediaType,
                            const std::string& started, double seconds, bool canceled)
{
    // Scales what was used up, not what was asked for: a canceled job reports a mediaLength of 10
    // and 0.125 ml of C, but its imageLength stays 20.
    const double share = canceled ? 0.5 : 1.0;
    Events::PrintingImageComplete event;
    event.jobId = jobId;
    event.jobName = jobName.c_str();
    event.printFunction = 1;
    event.copiesPrinted = 1;
    event.totalCopies = 1;
    event.completed = !canceled;
    event.canceled = canceled;
    event.doubleSided = false;
    event.timeStarted = started.c_str();
    event.timeDuration = seconds;
    event.timeUnits = "seconds";
    event.imageWidth = 50.0;
    event.imageLength = 20.0;
    event.mediaLength = 20.0 * share;
    event.printsPerJob = 1;
    event.mediaName = "Simulated Vinyl";
    event.mediaIntegrationId = "";
    event.mediaType = mediaType.c_str();
    event.mediaWidth = 54.0;
    event.mediaHeight = 0.0;
    event.mediaGrade = 0.01;
    event.mediaOffset = 0.0;
    event.mediaPrinted = 7.5 * share;
    event.mediaUnits = "inches";
    const char* const inks[] = {"C", "M", "Y", "K"};
    const double amounts[] = {0.25, 0.5, 0.75, 1.0};
    event.inkCount = 4;
    for (CORBA::ULong i = 0; i < 4; ++i)
    {
        event.inkUsages[i].inkName = inks[i];
        event.inkUsages[i].consumption = amounts[i] * share;
        event.inkUsages[i].units = "ml";
    }
    // The array has a fixed size and goes out whole with the event, whatever inkCount says. The
    // numbers in it have no value of their own until set, so the unused entries are filled too.
    for (CORBA::ULong i = 4; i < Events::MAX_INK_USAGES; ++i)
    {
        event.inkUsages[i].inkName = "";
        event.inkUsages[i].consumption = 0.0;
        event.inkUsages[i].units = "";
    }
    return Make(event, Events::EVENT_PRINTING_IMAGE_COMPLETE);
}

// The id field carries the job's id, and the category is what marks it as a job.
SPrinterEvent Deleted(CORBA::Short jobId)
{
    Events::DataChanged event;
    event.id = jobId;
    event.integrationId = "";
    event.category = CATEGORY_JOB;
    event.changeType = CHANGE_DELETED;
    event.key = "";
    event.value = "";
    return Make(event, Events::EVENT_DATA_CHANGED);
}
} // namespace

PrinterEvents ImportEvents(PrintScenario kind, CORBA::Short jobId)
{
    if (kind == QvJobServerDouble::SCENARIO_IMPORT_FAILED)
        return {ImportState(jobId, STAGE_PENDING, 0), ImportState(jobId, STAGE_PROCESSING, 1),
                ImportState(jobId, STAGE_FAILED, 2)};
    // Every kind but the failed import comes through here, since those scenarios differ only once
    // printing starts.
    return {ImportState(jobId, STAGE_COMPLETE, 1)};
}

PrinterEvents PrintingEvents(PrintScenario kind, CORBA::Short jobId, const std::string& jobName,
                             const std::string& mediaType, const std::string& started, double seconds)
{
    // Captures by reference, which works because it is called only while this function runs.
    const auto image = [&](bool canceled) {
        return ImageComplete(jobId, jobName, mediaType, started, seconds, canceled);
    };
    switch (kind)
    {
    case QvJobServerDouble::SCENARIO_IMPORT_FAILED:
        return {};
    case QvJobServerDouble::SCENARIO_PRINT_ERROR:
        // The failed status is the last event: no image is reported and the job does not go back
        // to inactive.
        return {Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 50), Ticket(jobId, PRINT_FAILED)};
    case QvJobServerDouble::SCENARIO_CANCELED:
        return {Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 50), image(true),
                Ticket(jobId, PRINT_INACTIVE)};
    case QvJobServerDouble::SCENARIO_PAUSED:
    {
        PrinterEvents events{Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 25)};
        // The pause sits between 25 and 75 percent. With two events before it, four statuses and
        // five events after it, the list has eleven entries.
        for (CORBA::Long status : PAUSE_STATUSES)
            events.push_back(Ticket(jobId, status));
        for (SPrinterEvent event : {Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 75),
                                    Percentage(jobId, jobName, 100), image(false), Ticket(jobId, PRINT_INACTIVE)})
            events.push_back(event);
        return events;
    }
    case QvJobServerDouble::SCENARIO_DELETED:
        // Nothing follows the deletion, neither an image nor a closing ticket status.
        return {Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 50), Deleted(jobId)};
    case QvJobServerDouble::SCENARIO_PRINTED:
    default:
        // Sharing the default branch means that an unexpected kind plays as a job that prints
        // normally.
        return {Ticket(jobId, PRINT_ACTIVE), Percentage(jobId, jobName, 50), Percentage(jobId, jobName, 100),
                image(false), Ticket(jobId, PRINT_INACTIVE)};
    }
}
