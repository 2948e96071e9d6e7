#include "AutoPrinter.h"

#include <ctime>

namespace Events = QvORB::AdapterEvents;

namespace
{
// The local time as "YYYY-MM-DD hh:mm:ss".
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

Events::PrintingJobPercentageChanged Percentage(CORBA::Short jobId, const std::string& jobName, CORBA::Short percent)
{
    Events::PrintingJobPercentageChanged event;
    event.jobId = jobId;
    event.jobName = jobName.c_str();
    event.percentComplete = percent;
    event.totalPercentComplete = percent;
    event.copyCurrent = 1;
    event.copyTarget = 1;
    return event;
}

Events::TicketStateChanged Ticket(CORBA::Short jobId, CORBA::Long status)
{
    Events::TicketStateChanged event;
    event.status = status;
    event.ticketId = jobId;
    event.jobId = jobId;
    return event;
}

// One copy on 54-inch roll media, 20 inches long, with four inks.
Events::PrintingImageComplete ImageComplete(CORBA::Short jobId, const std::string& jobName,
                                            const std::string& started, double seconds)
{
    Events::PrintingImageComplete event;
    event.jobId = jobId;
    event.jobName = jobName.c_str();
    event.printFunction = 1;
    event.copiesPrinted = 1;
    event.totalCopies = 1;
    event.completed = true;
    event.canceled = false;
    event.doubleSided = false;
    event.timeStarted = started.c_str();
    event.timeDuration = seconds;
    event.timeUnits = "seconds";
    event.imageWidth = 50.0;
    event.imageLength = 20.0;
    event.mediaLength = 20.0;
    event.printsPerJob = 1;
    event.mediaName = "Simulated Vinyl";
    event.mediaIntegrationId = "";
    event.mediaType = "Roll";
    event.mediaWidth = 54.0;
    event.mediaHeight = 0.0;
    event.mediaGrade = 0.01;
    event.mediaOffset = 0.0;
    event.mediaPrinted = 7.5;
    event.mediaUnits = "inches";
    const char* const inks[] = {"C", "M", "Y", "K"};
    const double amounts[] = {0.25, 0.5, 0.75, 1.0};
    event.inkCount = 4;
    for (CORBA::ULong i = 0; i < 4; ++i)
    {
        event.inkUsages[i].inkName = inks[i];
        event.inkUsages[i].consumption = amounts[i];
        event.inkUsages[i].units = "ml";
    }
    for (CORBA::ULong i = 4; i < Events::MAX_INK_USAGES; ++i)
    {
        event.inkUsages[i].inkName = "";
        event.inkUsages[i].consumption = 0.0;
        event.inkUsages[i].units = "";
    }
    return event;
}
} // namespace

CAutoPrinter::CAutoPrinter(CEventPublisher& publisher, bool on, std::chrono::milliseconds pause)
    : m_publisher(publisher), m_startedOn(on), m_on(on), m_pause(pause)
{
}

void CAutoPrinter::JobImported(CORBA::Short jobId, const std::string& jobName)
{
    if (!IsOn())
        return;
    const std::string started = Now();
    auto due = CEventPublisher::Clock::now();
    auto publish = [&](const CORBA::Any& event, CORBA::ULong type) {
        due += m_pause;
        m_publisher.Publish(event, type, due);
    };

    CORBA::Any event;
    Events::ImportStateChanged imported;
    imported.stage = 12;
    imported.status = 1;
    imported.transactionId = jobId;
    imported.jobId = jobId;
    event <<= imported;
    publish(event, Events::EVENT_IMPORT_STATE_CHANGED);

    event <<= Ticket(jobId, 3);
    publish(event, Events::EVENT_TICKET_STATE_CHANGED);
    event <<= Percentage(jobId, jobName, 50);
    publish(event, Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED);
    event <<= Percentage(jobId, jobName, 100);
    publish(event, Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED);
    const double seconds = 4.0 * std::chrono::duration<double>(m_pause).count();
    event <<= ImageComplete(jobId, jobName, started, seconds);
    publish(event, Events::EVENT_PRINTING_IMAGE_COMPLETE);
    event <<= Ticket(jobId, 0);
    publish(event, Events::EVENT_TICKET_STATE_CHANGED);
}
