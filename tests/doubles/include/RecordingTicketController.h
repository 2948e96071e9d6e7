/*
 * Lets a test check which ticket operations were requested, and in what order, without any ticket
 * work being done. Each override turns its call into an operation name and one text argument and
 * passes them to Record, which appends them to a single list under a mutex. Calls hands back a
 * copy of that list. Operations that return a result report success.
 */
#pragma once

#include "IJDFTicketController.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// A ticket controller that only records its calls, in order, from any
// thread; given a stream, it also writes each call there as one line
// ("SubmitTicket <id>").
class CRecordingTicketController : public IJDFTicketController
{
public:
    explicit CRecordingTicketController(std::wostream* echo = nullptr) : m_echo(echo) {}

    struct SCall
    {
        std::wstring operation;
        std::wstring argument;
        // Lets a test compare the whole list with an expected one.
        bool operator==(const SCall& other) const
        {
            return operation == other.operation && argument == other.argument;
        }
    };

    void SubmitTicket(std::wstring& queueEntryID) override { Record(L"SubmitTicket", queueEntryID); }
    void HoldTicket(std::wstring& queueEntryID) override { Record(L"HoldTicket", queueEntryID); }
    void ResumeTicket(std::wstring& queueEntryID) override { Record(L"ResumeTicket", queueEntryID); }
    void SuspendTicket(std::wstring& queueEntryID) override { Record(L"SuspendTicket", queueEntryID); }
    void AbortTicket(std::wstring& queueEntryID) override { Record(L"AbortTicket", queueEntryID); }
    void RemoveTicket(std::wstring& queueEntryID) override { Record(L"RemoveTicket", queueEntryID); }
    void ModifyResource(std::wstring& command) override { Record(L"ModifyResource", command); }
    bool Init(ITicketRoutingPolicy*, ITaskRunner*, IServerMonitorHub*, IJDFTicketAccessController*,
              CJDFSequenceBuilder*, IStatusSignalSender*) override
    {
        // Recorded with an empty argument, so its echoed line ends in a space after the name.
        Record(L"Init", L"");
        return true;
    }
    bool Startup() override
    {
        Record(L"Startup", L"");
        return true;
    }
    bool Shutdown() override
    {
        Record(L"Shutdown", L"");
        return true;
    }
    void CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo*) override
    {
        Record(L"CloseQueueEntry", queueEntryID);
    }
    bool SendJobsAhead(int serverId) override
    {
        Record(L"SendJobsAhead", std::to_wstring(serverId));
        return true;
    }
    void QueueEntryFinished(std::wstring& queueEntryID, const TicketTableRecord&) override
    {
        // Only the id is kept; the ticket record is dropped.
        Record(L"QueueEntryFinished", queueEntryID);
    }

    std::vector<SCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void Record(const wchar_t* operation, const std::wstring& argument)
    {
        // Held across the echo as well, so lines keep the order of the list and do not mix. The
        // flush at each line makes a call visible at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({operation, argument});
        if (m_echo)
            *m_echo << operation << L' ' << argument << std::endl;
    }

    // Not owned: a stream passed in must outlive the controller's last call.
    std::wostream* m_echo;
    mutable std::mutex m_mutex;
    std::vector<SCall> m_calls;
};
