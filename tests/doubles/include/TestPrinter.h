#pragma once

// A printer adapter made for tests. Its four factories are exported from
// the test program under the names the machine object creator looks up
// (link the object library testprinteradapter and set ENABLE_EXPORTS on the
// test), so code that goes through CMachineObjectCreator gets these objects
// for server type 5.
//
// Like the real printer, every machine object made shares one printer
// (CTestPrinter::Instance()): its connection, its known jobs and the one
// job and one device receiver registered last. Tests emit events through
// it as the job server's event threads would.

#include "DeviceEventInfo.h"
#include "DeviceJobEventInfo.h"
#include "IDeviceEvent.h"
#include "IDeviceEventDispatcher.h"
#include "IDeviceEventInterpreter.h"
#include "IDeviceEventReceiver.h"
#include "IDeviceJob.h"
#include "IDeviceJobEvent.h"
#include "IJobEventDispatcher.h"
#include "IJobEventInterpreter.h"
#include "IJobEventReceiver.h"
#include "IMachine.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

// A job event as the test printer sends it: the record the interpreter
// hands on and its type. The interpreter throws for an event marked so
// (after deleting it, as it owns it) and declines one marked so.
class CTestJobEvent : public IDeviceJobEvent
{
public:
    CTestJobEvent(IJobEventDispatcher::EVENT_TYPE type, const CDeviceJobEventInfo& info) : m_type(type), m_info(info) {}
    ~CTestJobEvent() override { ++Freed(); }

    IJobEventDispatcher::EVENT_TYPE m_type;
    CDeviceJobEventInfo m_info;
    bool m_throwInInterpreter = false;
    bool m_declined = false;

    // Job events destroyed in the process so far.
    static std::atomic<int>& Freed()
    {
        static std::atomic<int> freed{0};
        return freed;
    }
};

class CTestDeviceEvent : public IDeviceEvent
{
public:
    CTestDeviceEvent(IDeviceEventDispatcher::EVENT_TYPE type, const CDeviceEventInfo& info) : m_type(type), m_info(info) {}

    IDeviceEventDispatcher::EVENT_TYPE m_type;
    CDeviceEventInfo m_info;
    bool m_throwInInterpreter = false;
};

// A job the machine knows, with its present status.
class CTestDeviceJob : public IDeviceJob
{
public:
    explicit CTestDeviceJob(int status) : m_status(status) {}
    int GetJobAttributes(std::wstring&, std::wstring&) override { return 0; }
    int SetJobAttributes(std::wstring&, std::wstring&) override { return 0; }
    int GetDeviceJobId() override { return 0; }
    std::wstring GetDeviceId() override { return std::wstring(); }
    void SetDeviceId(std::wstring&) override {}

    int m_status;
};

// The printer every test machine object talks to.
class CTestPrinter
{
public:
    static CTestPrinter& Instance()
    {
        static CTestPrinter printer;
        return printer;
    }

    // Back to a printer that is connected and knows no job.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = true;
        m_machineAvailable = true;
        m_answersUnknownJobs = true;
        m_jobs.clear();
        m_jobReceiver = nullptr;
        m_deviceReceiver = nullptr;
        m_logins = 0;
        m_logouts = 0;
        m_machineCalls = 0;
        m_jobCommands = 0;
        m_onLogin = nullptr;
    }

    // Whether a login succeeds and the connection counts as valid.
    std::atomic<bool> m_connected{true};
    // Whether CreateMarloMachine makes a machine object.
    std::atomic<bool> m_machineAvailable{true};
    // GetJobStatus of a job not in m_jobs: true leaving the status alone
    // (as the real printer's machine object), or false (an unknown job).
    std::atomic<bool> m_answersUnknownJobs{true};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_logouts{0};
    // Calls of any machine operation, on any machine object.
    std::atomic<long> m_machineCalls{0};
    // Calls of HoldJob and ResumeJob, on any machine object.
    std::atomic<long> m_jobCommands{0};
    // Called, when set, inside every login with the device ids given.
    std::function<void(const std::list<std::wstring>&)> m_onLogin;

    void SetJob(const std::wstring& queueEntryId, int status)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs[queueEntryId] = status;
    }
    // True with the job's status when the printer knows it.
    bool FindJob(const std::wstring& queueEntryId, int& status)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto job = m_jobs.find(queueEntryId);
        if (job == m_jobs.end())
            return false;
        status = job->second;
        return true;
    }

    void Register(IJobEventReceiver* receiver)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobReceiver = receiver;
    }
    void Register(IDeviceEventReceiver* receiver)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceReceiver = receiver;
    }
    bool HasJobReceiver()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobReceiver != nullptr;
    }
    bool HasDeviceReceiver()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deviceReceiver != nullptr;
    }

    // Hands the event to the registered receiver; false, the event deleted,
    // when there is none.
    bool Emit(CTestJobEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_jobReceiver)
        {
            delete event;
            return false;
        }
        m_jobReceiver->OnJobEvent(event);
        return true;
    }
    bool Emit(CTestDeviceEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_deviceReceiver)
        {
            delete event;
            return false;
        }
        m_deviceReceiver->OnDeviceEvent(event);
        return true;
    }

private:
    CTestPrinter() = default;

    std::mutex m_mutex;
    std::map<std::wstring, int> m_jobs;
    IJobEventReceiver* m_jobReceiver = nullptr;
    IDeviceEventReceiver* m_deviceReceiver = nullptr;
};

// One machine object of the test printer. Every operation counts itself
// and touches the object's own memory, so a use after its deletion shows
// under AddressSanitizer.
class CTestMachine : public IMachine
{
public:
    explicit CTestMachine(std::wstring serverName) : m_serverName(std::move(serverName)) {}

    bool Login(std::wstring&, std::wstring&, std::list<std::wstring>& deviceIds) override
    {
        Count();
        CTestPrinter& printer = CTestPrinter::Instance();
        ++printer.m_logins;
        if (printer.m_onLogin)
            printer.m_onLogin(deviceIds);
        return printer.m_connected;
    }
    void Logout() override
    {
        Count();
        ++CTestPrinter::Instance().m_logouts;
    }
    void UpdateDownloadProgressOfJob(std::wstring&, int, std::wstring) override { Count(); }
    bool LoadJob(IDeviceJob* job, std::wstring&) override
    {
        Count();
        delete job;
        return true;
    }
    bool LoadResources(IMachineResources*, bool, bool) override { return Count(), false; }
    bool DeleteResources(IMachineResources*) override { return Count(), false; }
    void DeleteJob(std::wstring&) override { Count(); }
    void HoldJob(std::wstring&) override { CountJobCommand(); }
    void ResumeJob(std::wstring&) override { CountJobCommand(); }
    void SuspendJob(std::wstring&) override { Count(); }
    void AbortJob(std::wstring&) override { Count(); }
    void DoAction(std::wstring&, int) override { Count(); }
    void AddRun(std::wstring&, std::wstring&, std::wstring) override { Count(); }
    void RemoveRun(std::wstring&, std::wstring&) override { Count(); }
    int64_t RegisterForJobEvents(IJobEventReceiver* receiver) override
    {
        Count();
        CTestPrinter::Instance().Register(receiver);
        return 0;
    }
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver* receiver) override
    {
        Count();
        CTestPrinter::Instance().Register(receiver);
        return 0;
    }
    bool IsServerReady() override { return Count(), true; }
    bool IsConnectionValid() override { return Count(), CTestPrinter::Instance().m_connected.load(); }
    std::wstring GetQueueEntryId(int) override { return Count(), m_serverName; }
    bool GetJobStatus(std::wstring& queueEntryId, int& status, std::wstring& statusText) override
    {
        Count();
        CTestPrinter& printer = CTestPrinter::Instance();
        int known = -1;
        if (printer.FindJob(queueEntryId, known))
        {
            status = known;
            statusText = L"status " + std::to_wstring(known);
            return true;
        }
        return printer.m_answersUnknownJobs;
    }
    // The machine's own job, kept until the machine goes.
    IDeviceJob* GetMachineJob(std::wstring& queueEntryId) override
    {
        Count();
        int status = -1;
        if (!CTestPrinter::Instance().FindJob(queueEntryId, status))
            return nullptr;
        m_job = std::make_unique<CTestDeviceJob>(status);
        return m_job.get();
    }

    bool HasJob(const std::wstring& queueEntryId) override
    {
        Count();
        int status = -1;
        return CTestPrinter::Instance().FindJob(queueEntryId, status);
    }

    long Calls() const { return m_calls; }

private:
    void Count()
    {
        ++m_calls;
        ++CTestPrinter::Instance().m_machineCalls;
    }
    void CountJobCommand()
    {
        Count();
        ++CTestPrinter::Instance().m_jobCommands;
    }

    std::wstring m_serverName;
    std::atomic<long> m_calls{0};
    std::unique_ptr<CTestDeviceJob> m_job;
};

// Copies a test event's record and type to the dispatcher and deletes the
// event; a machine job becomes a status-change event with its status.
class CTestJobInterpreter : public IJobEventInterpreter
{
public:
    void Init(IMachine*) override {}
    IEventPreProcessor* GetEventPreProcessor() override { return nullptr; }
    bool DoesEventNeedHandling(IDeviceJobEvent* event) override
    {
        return !static_cast<CTestJobEvent*>(event)->m_declined;
    }
    bool InterpretEvent(IDeviceJobEvent* event, IJobEventDispatcher* dispatcher, CDeviceJobEventInfo* info) override
    {
        std::unique_ptr<CTestJobEvent> own(static_cast<CTestJobEvent*>(event));
        if (own->m_throwInInterpreter)
            throw std::runtime_error("test interpreter");
        *info = own->m_info;
        dispatcher->OnJobEvent(own->m_type, info);
        return true;
    }
    IDeviceJobEvent* GetMachineJobEvent(IDeviceJob* job, std::wstring& queueEntryId) override
    {
        if (!job)
            return nullptr;
        CDeviceJobEventInfo info;
        info.strQueueEntryID = queueEntryId;
        info.nDeviceJobStatus = static_cast<CTestDeviceJob*>(job)->m_status;
        return new CTestJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, info);
    }
};

class CTestDeviceInterpreter : public IDeviceEventInterpreter
{
public:
    void Init(IMachine*) override {}
    IEventPreProcessor* GetEventPreProcessor() override { return nullptr; }
    bool DoesEventNeedHandling(IDeviceEvent*) override { return true; }
    bool InterpretEvent(IDeviceEvent* event, IDeviceEventDispatcher* dispatcher, CDeviceEventInfo* info) override
    {
        std::unique_ptr<CTestDeviceEvent> own(static_cast<CTestDeviceEvent*>(event));
        if (own->m_throwInInterpreter)
            throw std::runtime_error("test interpreter");
        *info = own->m_info;
        dispatcher->OnDeviceEvent(own->m_type, info);
        return true;
    }
};
