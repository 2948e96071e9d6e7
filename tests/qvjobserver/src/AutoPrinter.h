#pragma once

// The simulated printer: after each accepted import it publishes, with
// short pauses, what a printer reports while it prints the job once:
// import complete, ticket active, 50 % and 100 %, the image complete with
// its ink and media figures, ticket finished.

#include "EventPublisher.h"

#include <atomic>
#include <chrono>
#include <string>

class CAutoPrinter
{
public:
    CAutoPrinter(CEventPublisher& publisher, bool on, std::chrono::milliseconds pause);

    void SetOn(bool on) { m_on.store(on); }
    bool IsOn() const { return m_on.load(); }
    // Back to the setting the double was started with.
    void Reset() { m_on.store(m_startedOn); }

    void JobImported(CORBA::Short jobId, const std::string& jobName);

private:
    CEventPublisher& m_publisher;
    const bool m_startedOn;
    std::atomic<bool> m_on;
    const std::chrono::milliseconds m_pause;
};
