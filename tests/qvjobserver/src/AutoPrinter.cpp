/*
 * Turns imported files into the printer events their scenario asks for. Import gathers a job's
 * files in m_jobs under its JobName; once the scenario's file count is reached, or a file is
 * refused, the job leaves the map and Play queues its events with rising due times. Early events
 * go ahead through PlayEarly, which blocks until the publisher is done with them. m_mutex guards
 * the scenarios and the waiting jobs, and Import releases it before publishing; the on switch is
 * atomic and needs no lock.
 */
#include "AutoPrinter.h"

#include "ScenarioEvents.h"
#include "ScenarioText.h"

#include <algorithm>
#include <ctime>
#include <fnmatch.h>
#include <unistd.h>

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

// The files' indexes (from 0) in printing order: those the scenario names,
// then the others in import order.
std::vector<size_t> PrintingOrder(const QvJobServerDouble::Scenario& scenario, size_t files)
{
    // The scenario counts files from 1. Numbers out of range and repeats are skipped, so each file
    // comes up exactly once: order {3, 1, 3, 9} with 4 files gives 2, 0 and then the unnamed 1, 3.
    std::vector<size_t> order;
    for (CORBA::ULong i = 0; i < scenario.order.length(); ++i)
    {
        const long file = scenario.order[i];
        if (file >= 1 && static_cast<size_t>(file) <= files &&
            std::find(order.begin(), order.end(), static_cast<size_t>(file - 1)) == order.end())
            order.push_back(static_cast<size_t>(file - 1));
    }
    for (size_t file = 0; file < files; ++file)
        if (std::find(order.begin(), order.end(), file) == order.end())
            order.push_back(file);
    return order;
}

// The first value under name, or an empty text if there is none; imports without a JobName
// therefore share one entry in m_jobs.
std::string Property(const QvORB::ModuleBase::StringPairSequence& properties, const char* name)
{
    for (CORBA::ULong i = 0; i < properties.length(); ++i)
        if (std::string(properties[i].name.in()) == name)
            return properties[i].value.in();
    return std::string();
}

// A file to print is there to be read (no path: nothing to read).
bool Readable(const std::string& path)
{
    return path.empty() || access(path.c_str(), R_OK) == 0;
}

// Whether the early events of a file include its first printing event.
bool EarlyPrintingStart(const QvJobServerDouble::Scenario& scenario)
{
    return scenario.early && scenario.files <= 1;
}
} // namespace

CAutoPrinter::CAutoPrinter(CEventPublisher& publisher, bool on, std::chrono::milliseconds pause)
    : m_publisher(publisher), m_startedOn(on), m_on(on), m_pause(pause)
{
}

void CAutoPrinter::Reset()
{
    m_on.store(m_startedOn);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next.reset();
    m_patterns.clear();
    m_jobs.clear();
}

void CAutoPrinter::PlayNext(const QvJobServerDouble::Scenario& scenario)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = scenario;
}

void CAutoPrinter::PlayFor(const std::string& pattern, const QvJobServerDouble::Scenario& scenario)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_patterns.emplace_back(pattern, scenario);
}

// The caller holds m_mutex. A scenario set by PlayNext wins and is used up, while patterns stay
// for later jobs.
QvJobServerDouble::Scenario CAutoPrinter::TakeScenario(const std::string& jobName)
{
    QvJobServerDouble::Scenario scenario = DefaultScenario();
    if (m_next)
    {
        scenario = *m_next;
        m_next.reset();
    }
    else
    {
        const auto match = std::find_if(m_patterns.begin(), m_patterns.end(), [&](const auto& entry) {
            return fnmatch(entry.first.c_str(), jobName.c_str(), 0) == 0;
        });
        if (match != m_patterns.end())
            scenario = match->second;
    }
    // A count of 0 or less becomes 1; a negative one, cast to size_t in Import, would be so large
    // that the job never completed.
    scenario.files = std::max<CORBA::Short>(scenario.files, 1);
    return scenario;
}

CORBA::Short CAutoPrinter::Import(const QvORB::ModuleBase::StringPairSequence& properties,
                                  const std::function<CORBA::Short(bool)>& record)
{
    if (!IsOn())
        return record(false);
    const std::string jobName = Property(properties, "JobName");
    const std::string path = Property(properties, "PathToRTL");

    std::unique_lock<std::mutex> lock(m_mutex);
    auto found = m_jobs.find(jobName);
    if (found == m_jobs.end())
        found = m_jobs.emplace(jobName, SJob{jobName, TakeScenario(jobName), 0, {}}).first;
    SJob& job = found->second;
    // Counts from 1, so a refusedFile of 0 refuses none.
    const int file = ++job.imports;
    const bool refused = file == job.scenario.refusedFile || !Readable(path);
    // Recorded under the lock, so that ids join the job in the order its imports were counted.
    const CORBA::Short id = record(refused);
    if (refused || id <= 0)
    {
        // The printer prints what it has of the job.
        const SJob ended = job;
        m_jobs.erase(found);
        lock.unlock();
        Play(ended);
        return id;
    }
    job.ids.push_back(id);
    const SJob copy = job;
    const bool complete = job.ids.size() >= static_cast<size_t>(job.scenario.files);
    if (complete)
        m_jobs.erase(found);
    // PlayEarly waits for delivery; keeping the lock would stall other imports and Withdraw
    // meanwhile.
    lock.unlock();

    if (copy.scenario.early)
        PlayEarly(copy, id);
    if (complete)
        Play(copy);
    return id;
}

void CAutoPrinter::Withdraw(CORBA::Short jobId)
{
    // Takes back what is queued for the id. A job still waiting for files is then dropped whole,
    // with the ids of its other files.
    m_publisher.Withdraw(jobId);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job)
    {
        if (std::find(job->second.ids.begin(), job->second.ids.end(), jobId) != job->second.ids.end())
        {
            m_jobs.erase(job);
            return;
        }
    }
}

void CAutoPrinter::PlayEarly(const SJob& job, CORBA::Short jobId)
{
    PrinterEvents events = ImportEvents(job.scenario.kind, jobId);
    if (EarlyPrintingStart(job.scenario))
    {
        const PrinterEvents printing =
            PrintingEvents(job.scenario.kind, jobId, job.name, job.scenario.mediaType.in(), Now(), 0.0);
        if (!printing.empty())
            events.push_back(printing.front());
    }
    for (const SPrinterEvent& event : events)
        m_publisher.PublishAndWait(event.event, event.type, jobId);
}

void CAutoPrinter::Play(const SJob& job)
{
    const std::string started = Now();
    const double seconds = 4.0 * std::chrono::duration<double>(m_pause).count();
    auto due = CEventPublisher::Clock::now();
    const auto publish = [&](const PrinterEvents& events, CORBA::Short jobId, size_t skip) {
        for (size_t i = skip; i < events.size(); ++i)
        {
            // due runs on across all files: with a pause of 100 ms the events fall due after 100,
            // 200, 300 ms and so on, the second file's after the first's.
            due += m_pause;
            m_publisher.Publish(events[i].event, events[i].type, due, jobId);
        }
    };

    const auto& scenario = job.scenario;
    if (!scenario.early)
        for (CORBA::Short id : job.ids)
            publish(ImportEvents(scenario.kind, id), id, 0);
    // PlayEarly has already sent the first printing event in this case, so it must not go out
    // twice.
    const size_t skip = EarlyPrintingStart(scenario) ? 1 : 0;
    // Ordered over the ids at hand, not scenario.files: a job cut short by a refusal has fewer
    // ids, and a larger index would run past them.
    for (size_t file : PrintingOrder(scenario, job.ids.size()))
    {
        const CORBA::Short id = job.ids[file];
        publish(PrintingEvents(scenario.kind, id, job.name, scenario.mediaType.in(), started, seconds), id, skip);
    }
}
