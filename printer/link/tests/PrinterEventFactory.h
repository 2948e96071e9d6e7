/*
 * Builds job-server events from the few values a test cares about and fills the other fields with
 * fixed ones. A builder returns the typed event; AsAny() then wraps it for sending and EventBit()
 * names its kind. Both must be given the same event, as the sender passes the pair on together.
 */
#pragma once

// Job-server events as the printer event tests and benchmarks send them.

#include "QvORB.hh"

#include <string>
#include <vector>

namespace PrinterEvents
{
namespace Events = QvORB::AdapterEvents;

// The code is a borrowed pointer to the ink name as sent, such as "C". It must stay valid until
// Image() has copied it, which a string literal does.
struct SInk
{
    const char* code;
    double consumption;
};

// The ticket id is derived from the job id but differs from it: job 21 gets ticket 121, so code
// that takes one for the other finds the wrong job.
inline Events::TicketStateChanged Ticket(CORBA::Long jobId, CORBA::Long status)
{
    Events::TicketStateChanged event;
    event.status = status;
    event.ticketId = jobId + 100;
    event.jobId = jobId;
    return event;
}

inline Events::ImportStateChanged Import(CORBA::Long jobId, CORBA::Long stage, CORBA::Long status)
{
    Events::ImportStateChanged event;
    event.stage = stage;
    event.status = status;
    event.transactionId = 40;
    event.jobId = jobId;
    return event;
}

// The two percentages differ on purpose of the checks: Percentage(11, 45) carries 10 for
// percentComplete and 45 for the total, and the link test expects 45 in the record.
inline Events::PrintingJobPercentageChanged Percentage(CORBA::Long jobId, CORBA::Short total)
{
    Events::PrintingJobPercentageChanged event;
    event.jobId = jobId;
    event.jobName = "Banner";
    event.percentComplete = 10;
    event.totalPercentComplete = total;
    event.copyCurrent = 2;
    event.copyTarget = 3;
    return event;
}

inline Events::DataChanged DataChange(CORBA::Long id, CORBA::Long category, CORBA::Long changeType)
{
    Events::DataChanged event;
    event.id = id;
    event.integrationId = "I-9";
    event.category = category;
    event.changeType = changeType;
    event.key = "Name";
    event.value = "Vinyl";
    return event;
}

inline Events::PrinterStateChanged PrinterState(QvORB::Adapter::PrinterStateEnum state,
                                                const std::vector<std::string>& texts)
{
    Events::PrinterStateChanged event;
    event.state.state = state;
    // The length comes first because indexing a CORBA sequence does not grow it. An empty list
    // gives a sequence of length 0.
    event.state.statusDetails.length(static_cast<CORBA::ULong>(texts.size()));
    for (CORBA::ULong i = 0; i < texts.size(); ++i)
        event.state.statusDetails[i] = texts[i].c_str();
    return event;
}

// One completed image of roll media "Web", 54 x 0 inches, grade 0.5, with
// the inks given.
inline Events::PrintingImageComplete Image(CORBA::Long jobId, double mediaLength, double mediaPrinted,
                                           const std::vector<SInk>& inks, bool canceled = false,
                                           const char* started = "2011-03-04 10:20:30", double seconds = 30.0)
{
    Events::PrintingImageComplete event;
    event.jobId = jobId;
    event.jobName = "Banner";
    event.printFunction = 1;
    event.copiesPrinted = 2;
    event.totalCopies = 3;
    event.completed = !canceled;
    // One argument sets both flags, so an image is either completed or canceled and not both.
    event.canceled = canceled;
    event.doubleSided = false;
    event.timeStarted = started;
    event.timeDuration = seconds;
    event.timeUnits = "seconds";
    event.imageWidth = 50.0;
    event.imageLength = mediaLength;
    event.mediaLength = mediaLength;
    event.printsPerJob = 1;
    event.mediaName = "Vinyl";
    event.mediaIntegrationId = "0";
    event.mediaType = "Web";
    event.mediaWidth = 54.0;
    event.mediaHeight = 0.0;
    event.mediaGrade = 0.5;
    event.mediaOffset = 0.0;
    event.mediaPrinted = mediaPrinted;
    event.mediaUnits = "ft2";
    // Stops at whichever ends first, the inks given or the event's fixed array, which cannot grow.
    for (CORBA::ULong i = 0; i < inks.size() && i < Events::MAX_INK_USAGES; ++i)
    {
        event.inkUsages[i].inkName = inks[i].code;
        event.inkUsages[i].consumption = inks[i].consumption;
        event.inkUsages[i].units = "ml";
    }
    event.inkCount = static_cast<CORBA::Short>(inks.size());
    return event;
}

// The kind's bit, with which the job server publishes an event.
inline CORBA::ULong EventBit(const Events::RTLImport&) { return Events::EVENT_RTL_IMPORT; }
// The overload is picked by the event's static type, so an event kind without an overload here
// does not compile in a template that calls EventBit().
inline CORBA::ULong EventBit(const Events::ImportStateChanged&) { return Events::EVENT_IMPORT_STATE_CHANGED; }
inline CORBA::ULong EventBit(const Events::PrinterStateChanged&) { return Events::EVENT_PRINTER_STATE_CHANGED; }
inline CORBA::ULong EventBit(const Events::TicketStateChanged&) { return Events::EVENT_TICKET_STATE_CHANGED; }
inline CORBA::ULong EventBit(const Events::PrintingJobPercentageChanged&)
{
    return Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED;
}
inline CORBA::ULong EventBit(const Events::PrintingImageComplete&) { return Events::EVENT_PRINTING_IMAGE_COMPLETE; }
inline CORBA::ULong EventBit(const Events::DataChanged&) { return Events::EVENT_DATA_CHANGED; }

// Inserting by const reference copies the event, so the Any stays valid after a temporary such as
// Ticket(11, 3) is gone.
template <typename Event>
CORBA::Any AsAny(const Event& event)
{
    CORBA::Any any;
    any <<= event;
    return any;
}
} // namespace PrinterEvents
