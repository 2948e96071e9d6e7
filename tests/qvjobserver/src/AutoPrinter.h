#pragma once

// The simulated printer: while it is on, each imported job is played as its
// scenario says (the next one set, else the first pattern its JobName
// matches, else printed once): the import's events, then the printing of
// each of its files as a printer job of its own, with short pauses between
// events. A job of several files waits until all of them are imported; a
// refused file ends the job, and the files imported before it are played
// at once, as a printer prints what it has. A file it cannot read (a
// "PathToRTL" naming no readable file) is refused too. A withdrawn printer
// job (its download reported failed) sends nothing more.

#include "EventPublisher.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CAutoPrinter
{
public:
    CAutoPrinter(CEventPublisher& publisher, bool on, std::chrono::milliseconds pause);

    void SetOn(bool on) { m_on.store(on); }
    bool IsOn() const { return m_on.load(); }
    // Back to the setting the double was started with, without scenarios or
    // jobs waiting for files.
    void Reset();

    void PlayNext(const QvJobServerDouble::Scenario& scenario);
    void PlayFor(const std::string& pattern, const QvJobServerDouble::Scenario& scenario);

    // One Import of a job's file: record(refused) records it and answers the
    // id (0 when refused). Returns once the scenario's early events have
    // left.
    CORBA::Short Import(const QvORB::ModuleBase::StringPairSequence& properties,
                        const std::function<CORBA::Short(bool refused)>& record);

    // The printer job's download was reported failed: it sends nothing more.
    void Withdraw(CORBA::Short jobId);

private:
    // A job whose files are being imported.
    struct SJob
    {
        std::string name;
        QvJobServerDouble::Scenario scenario;
        int imports = 0;
        std::vector<CORBA::Short> ids;
    };

    QvJobServerDouble::Scenario TakeScenario(const std::string& jobName);
    // Publishes the file's early events and waits until they left.
    void PlayEarly(const SJob& job, CORBA::Short jobId);
    // Schedules the rest of the job's events.
    void Play(const SJob& job);

    CEventPublisher& m_publisher;
    const bool m_startedOn;
    std::atomic<bool> m_on;
    const std::chrono::milliseconds m_pause;

    std::mutex m_mutex;
    std::optional<QvJobServerDouble::Scenario> m_next;
    std::vector<std::pair<std::string, QvJobServerDouble::Scenario>> m_patterns;
    std::map<std::string, SJob> m_jobs;
};
