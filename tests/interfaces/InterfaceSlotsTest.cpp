// Every printer and event interface implemented by a trivial class and
// called through its base pointer, and each operation's place in the
// virtual table (Itanium C++ ABI: a virtual destructor takes two slots).

#include "ContentFiles.h"
#include "DeviceEventInfo.h"
#include "DeviceJobEventInfo.h"
#include "IDeviceEvent.h"
#include "IDeviceEventDispatcher.h"
#include "IDeviceEventInterpreter.h"
#include "IDeviceEventReceiver.h"
#include "IDeviceJob.h"
#include "IDeviceJobEvent.h"
#include "IEventHandler.h"
#include "IEventPreProcessor.h"
#include "IEventProcessorDataprovider.h"
#include "IJDFToJobConverter.h"
#include "IJobAuditor.h"
#include "IJobEventDispatcher.h"
#include "IJobEventInterpreter.h"
#include "IJobEventReceiver.h"
#include "IMachine.h"
#include "IMachineResources.h"
#include "IServerMonitor.h"
#include "IServerMonitorHub.h"
#include "IStatusSignalGenerator.h"
#include "ITicketRoutingPolicy.h"
#include "MachineFactories.h"
#include "TableRecords.h"
#include "jdf/JDFNode.h"
#include "jdf/JMFRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The log shared by the classes below: each operation adds its name when it is reached. It lives
// as long as the process, so a test that compares it has to clear it first.
std::vector<std::string> calls;

// Returns nothing, so it can stand left of a comma: in "return Note(...), 0" the name is logged
// first and 0 is the result.
void Note(const char* operation)
{
    calls.push_back(operation);
}

// The 0-based virtual table slot of a virtual member function.
template <typename Pointer>
long SlotOf(Pointer operation)
{
    // A member function pointer in the Itanium ABI is two words. For a virtual function the first
    // word holds the byte offset of its entry in the virtual table plus 1; the second adjusts the
    // this pointer and is not used here.
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } representation;
    // An ABI whose member function pointers have another size stops the build here, before the
    // bytes could be misread.
    static_assert(sizeof(representation) == sizeof(operation), "Itanium member function pointer");
    // The language has no cast from a member function pointer to an integer, so the bytes are
    // copied.
    std::memcpy(&representation, &operation, sizeof representation);
    // The low bit tells the two kinds apart: an offset is a multiple of the pointer size, so
    // adding 1 makes it odd, while the address of a plain function is taken to be even.
    if ((representation.pointer & 1) == 0)
        return -1; // not virtual
    // With pointers of 8 bytes, a first word of 17 gives (17 - 1) / 8 = slot 2, the place of
    // IMachine::Login.
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

// A job with fixed answers, 12 and "dev", which the machine test reads back through the base
// pointer. The converter creates it and LoadJob deletes it.
class CJob : public IDeviceJob
{
public:
    int GetJobAttributes(std::wstring&, std::wstring&) override { return Note("GetJobAttributes"), 0; }
    int SetJobAttributes(std::wstring&, std::wstring&) override { return Note("SetJobAttributes"), 0; }
    int GetDeviceJobId() override { return Note("GetDeviceJobId"), 12; }
    std::wstring GetDeviceId() override { return Note("GetDeviceId"), L"dev"; }
    void SetDeviceId(std::wstring&) override { Note("SetDeviceId"); }
};

// Overrides nothing: that it can be created at all shows that IMachineResources has no pure
// virtual function.
class CResources : public IMachineResources
{
};

// Logs each call and gives a fixed answer. LoadPreview has no override, so a call to it reaches
// the default in IMachine and leaves no entry in the log.
class CMachine : public IMachine
{
public:
    bool Login(std::wstring&, std::wstring&, std::list<std::wstring>&) override { return Note("Login"), true; }
    void Logout() override { Note("Logout"); }
    void UpdateDownloadProgressOfJob(std::wstring&, int, std::wstring) override { Note("UpdateDownloadProgressOfJob"); }
    // Takes over the job and deletes it through the base pointer, so the caller must not use it
    // after the call.
    bool LoadJob(IDeviceJob* job, std::wstring&) override { return Note("LoadJob"), delete job, true; }
    // Takes over the resources in the same way as LoadJob takes the job; the two flags are
    // ignored.
    bool LoadResources(IMachineResources* resources, bool, bool) override
    {
        return Note("LoadResources"), delete resources, true;
    }
    // Unlike LoadResources, leaves the object to the caller: the test passes one from the stack,
    // which a delete would break.
    bool DeleteResources(IMachineResources*) override { return Note("DeleteResources"), true; }
    void DeleteJob(std::wstring&) override { Note("DeleteJob"); }
    void HoldJob(std::wstring&) override { Note("HoldJob"); }
    void ResumeJob(std::wstring&) override { Note("ResumeJob"); }
    void SuspendJob(std::wstring&) override { Note("SuspendJob"); }
    void AbortJob(std::wstring&) override { Note("AbortJob"); }
    void DoAction(std::wstring&, int) override { Note("DoAction"); }
    void AddRun(std::wstring&, std::wstring&, std::wstring) override { Note("AddRun"); }
    void RemoveRun(std::wstring&, std::wstring&) override { Note("RemoveRun"); }
    int64_t RegisterForJobEvents(IJobEventReceiver*) override { return Note("RegisterForJobEvents"), 0; }
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver*) override { return Note("RegisterForDeviceEvents"), 0; }
    bool IsServerReady() override { return Note("IsServerReady"), true; }
    bool IsConnectionValid() override { return Note("IsConnectionValid"), true; }
    std::wstring GetQueueEntryId(int) override { return Note("GetQueueEntryId"), L"1"; }
    bool GetJobStatus(std::wstring&, int&, std::wstring&) override { return Note("GetJobStatus"), true; }
    IDeviceJob* GetMachineJob(std::wstring&) override { return Note("GetMachineJob"), nullptr; }
    // No test calls this one; its place in the virtual table is checked in the slot table.
    bool HasJob(const std::wstring&) override { return Note("HasJob"), false; }
};

// Both conversions ignore their input and return a new object that belongs to the caller. The test
// hands it on to LoadJob or LoadResources, which delete it.
class CConverter : public IJDFToJobConverter
{
public:
    IDeviceJob* ConvertJDFToMachineJob(JDF::JDFNode&, std::wstring, std::wstring, bool, bool, ContentFileMap&,
                                       std::wstring) override
    {
        return Note("ConvertJDFToMachineJob"), new CJob;
    }
    IMachineResources* ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams&) override
    {
        return Note("ConvertJDFResourceToMachineResource"), new CResources;
    }
};

// The destructor logs too, so the log shows at which point an event is deleted. As the events are
// deleted through the interface pointer, the entry also shows that the interface's destructor is
// virtual.
class CJobEvent : public IDeviceJobEvent
{
public:
    ~CJobEvent() override { Note("~IDeviceJobEvent"); }
};

// The device counterpart of CJobEvent, with its own name in the log.
class CDeviceEvent : public IDeviceEvent
{
public:
    ~CDeviceEvent() override { Note("~IDeviceEvent"); }
};

// Takes over the event: the log gets OnJobEvent and then the event's destructor, and the caller
// must not touch the event again.
class CJobReceiver : public IJobEventReceiver
{
public:
    int OnJobEvent(IDeviceJobEvent* event) override { return Note("OnJobEvent"), delete event, 0; }
};

// Owns its event as CJobReceiver does.
class CDeviceReceiver : public IDeviceEventReceiver
{
public:
    int OnDeviceEvent(IDeviceEvent* event) override { return Note("OnDeviceEvent"), delete event, 0; }
};

// Logs the same names for Init, Startup and Shutdown as CDeviceDispatcher, so the entries of the
// two can be told apart by their position alone.
class CJobDispatcher : public IJobEventDispatcher
{
public:
    int Init(IStatusSignalGenerator*, IJobAuditor*, IJDFTicketController*) override { return Note("Init"), 0; }
    // The record arrives as an untyped pointer and is neither read nor deleted; it stays with the
    // caller.
    int OnJobEvent(EVENT_TYPE, void*) override { return Note("OnJobEvent"), 0; }
    bool Startup() override { return Note("Startup"), true; }
    bool Shutdown() override { return Note("Shutdown"), true; }
};

class CDeviceDispatcher : public IDeviceEventDispatcher
{
public:
    int Init(IStatusSignalGenerator*, IServerMonitor*) override { return Note("Init"), 0; }
    int OnDeviceEvent(EVENT_TYPE, void*) override { return Note("OnDeviceEvent"), 0; }
    bool Startup() override { return Note("Startup"), true; }
    bool Shutdown() override { return Note("Shutdown"), true; }
};

// Consolidate answers false, and neither operation reads its argument, so the test can pass the
// handler to itself.
class CHandler : public IEventHandler
{
public:
    int Execute(IStatusSignalGenerator*) override { return Note("Execute"), 0; }
    bool Consolidate(IEventHandler*) override { return Note("Consolidate"), false; }
};

class CPreProcessor : public IEventPreProcessor
{
public:
    int PreProcessEvent(IDeviceJobEvent*, IEventProcessorDataprovider*, int) override
    {
        return Note("PreProcessEvent"), 0;
    }
};

// The one class on the job side that calls another: InterpretEvent passes the record on to the
// dispatcher, so one call leaves entries from the interpreter, the dispatcher and the event.
class CJobInterpreter : public IJobEventInterpreter
{
public:
    void Init(IMachine*) override { Note("Init"); }
    IEventPreProcessor* GetEventPreProcessor() override { return Note("GetEventPreProcessor"), nullptr; }
    bool DoesEventNeedHandling(IDeviceJobEvent*) override { return Note("DoesEventNeedHandling"), true; }
    bool InterpretEvent(IDeviceJobEvent* event, IJobEventDispatcher* dispatcher, CDeviceJobEventInfo* info) override
    {
        Note("InterpretEvent");
        // The dispatcher is reached through its interface, with the record turned into void*; the
        // event type is what tells a receiver how to read it.
        dispatcher->OnJobEvent(IJobEventDispatcher::EVENT_JOB_STATUS_CHANGE, info);
        // Deleted after the dispatch, so the log has the order InterpretEvent, OnJobEvent,
        // ~IDeviceJobEvent. The caller gives the event away with this call.
        delete event;
        return true;
    }
    IDeviceJobEvent* GetMachineJobEvent(IDeviceJob*, std::wstring&) override
    {
        return Note("GetMachineJobEvent"), nullptr;
    }
};

// Works as CJobInterpreter does, with the device types; there is no counterpart to
// GetMachineJobEvent.
class CDeviceInterpreter : public IDeviceEventInterpreter
{
public:
    void Init(IMachine*) override { Note("Init"); }
    IEventPreProcessor* GetEventPreProcessor() override { return Note("GetEventPreProcessor"), nullptr; }
    bool DoesEventNeedHandling(IDeviceEvent*) override { return Note("DoesEventNeedHandling"), true; }
    bool InterpretEvent(IDeviceEvent* event, IDeviceEventDispatcher* dispatcher, CDeviceEventInfo* info) override
    {
        Note("InterpretEvent");
        dispatcher->OnDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE, info);
        // The event belongs to the interpreter from the call on, and its entry comes after that of
        // OnDeviceEvent.
        delete event;
        return true;
    }
};

// The interface has no virtual destructor, so the test keeps the object on the stack and does not
// delete it through an IStatusSignalGenerator pointer.
class CGenerator : public IStatusSignalGenerator
{
public:
    int GenerateTicketStatusSignal(TicketTableRecord*, CDeviceJobEventInfo*) override
    {
        return Note("GenerateTicketStatusSignal"), 0;
    }
    int GenerateDeviceStatusSignal(DeviceTableRecord*) override { return Note("GenerateDeviceStatusSignal"), 0; }
    // The name is spelled as in the interface. The override, the logged text, the expected list
    // and the slot table all have to use the same spelling.
    int GenerateReuturnQueueEntry(TicketTableRecord*) override { return Note("GenerateReuturnQueueEntry"), 0; }
};

// The override gives no default for its last argument; a call that leaves it out has to go through
// IJobAuditor, since defaults come from the static type.
class CAuditor : public IJobAuditor
{
public:
    int WriteJDFAuditInfo(TicketTableRecord&, CDeviceJobEventInfo*, AUDITFOR, std::optional<int>) override
    {
        return Note("WriteJDFAuditInfo"), 0;
    }
};

// A monitor that is always connected and has server id 3, the id that CRouting and the event test
// ask the hub for.
class CMonitor : public IServerMonitor
{
public:
    bool IsConnected() override { return Note("IsConnected"), true; }
    // Returns a copy of the shared pointer, so the caller holds a share of its own and the machine
    // outlives a reset of m_machine.
    std::shared_ptr<IMachine> GetMachine() override { return Note("GetMachine"), m_machine; }
    int GetServerID() override { return Note("GetServerID"), 3; }
    IMachine::ServerType GetType() override { return Note("GetType"), IMachine::ServerType_Marlo; }
    IStatusSignalGenerator* GetStatusSignalGenerator() override { return Note("GetStatusSignalGenerator"), nullptr; }
    void OnServerDown() override { Note("OnServerDown"); }
    std::wstring AddDevice(CDevice&) override { return Note("AddDevice"), L"http://127.0.0.1:8010/dev"; }
    bool DeleteDevice(std::wstring&) override { return Note("DeleteDevice"), true; }
    // Clears the error code before it answers true; the test starts with 1 there to see the
    // change.
    bool SetDeviceStatus(std::wstring&, int&, int& errorCode) override
    {
        return Note("SetDeviceStatus"), errorCode = 0, true;
    }

    // Public, so that the test can drop the monitor's share while a caller still holds one.
    std::shared_ptr<IMachine> m_machine = std::make_shared<CMachine>();
};

// A hub with one monitor: a lookup by server id finds it whatever the id, and a lookup by device
// finds nothing.
class CHub : public IServerMonitorHub
{
public:
    // The two overloads log different texts, so the log shows which of them a call has chosen.
    IServerMonitor* GetServerMonitor(int) override { return Note("GetServerMonitor(int)"), &m_monitor; }
    IServerMonitor* GetServerMonitor(std::wstring&) override { return Note("GetServerMonitor(device)"), nullptr; }
    void GetAllServerMonitors(std::list<IServerMonitor*>& monitors) override
    {
        Note("GetAllServerMonitors");
        // The list gets a pointer to a member of the hub: it is valid while the hub lives and must
        // not be deleted.
        monitors.push_back(&m_monitor);
    }
    bool AddServer(CDevice&, int&) override { return Note("AddServer"), true; }
    bool DeleteServer(int, std::wstring&, int&) override { return Note("DeleteServer"), true; }
    bool Init(CStatusSignalingController*, IJobAuditor*, IJDFTicketController*) override { return Note("Init"), true; }
    bool StartUp() override { return Note("StartUp"), true; }
    bool Shutdown() override { return Note("Shutdown"), true; }
    void StopPrinterIntake() override { Note("StopPrinterIntake"); }

    CMonitor m_monitor;
};

// Ignores the ticket and asks the hub for server 3, so one call leaves two entries: the policy's
// own and the hub's.
class CRouting : public ITicketRoutingPolicy
{
public:
    IServerMonitor* SelectServerMonitor(const TicketTableRecord&, IServerMonitorHub* hub) override
    {
        Note("SelectServerMonitor");
        return hub->GetServerMonitor(3);
    }
};

} // namespace

// The printer adapter's factories, as the adapter library exports them.
IMachine* CreateMarloMachine(const wchar_t*)
{
    // The four factories lie outside the unnamed namespace so that they have external linkage.
    // Each returns a new object that belongs to the caller; the server name is ignored here.
    return new CMachine;
}
IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    // The test holds the result by its interface, so the concrete classes stay unknown to the
    // calling code.
    return new CConverter;
}
IJobEventInterpreter* CreateMarloJobInterpreter()
{
    return new CJobInterpreter;
}
IDeviceEventInterpreter* CreateMarloDeviceInterpreter()
{
    return new CDeviceInterpreter;
}

// Calls the operations in the order of the expected list. Strings are passed as named variables
// because the interfaces take many of them by non-const reference, which a literal cannot bind to.
TEST(InterfaceSlotsTest, MachineSideOperationsDispatchThroughTheirInterfaces)
{
    // Another test in the same process may have left its entries here.
    calls.clear();
    std::wstring id = L"qe-1";
    std::wstring text;
    std::list<std::wstring> devices{L"dev"};
    int status = -1;

    std::unique_ptr<IMachine> machine(CreateMarloMachine(L"server"));
    machine->Login(text, text, devices);
    machine->Logout();
    machine->UpdateDownloadProgressOfJob(id, 40, L"/cache/a.rtl");
    std::unique_ptr<IJDFToJobConverter> converter(CreateJDFToMarloJobConverter());
    JDF::JDFNode node;
    ContentFileMap files;
    // A bare pointer, because LoadJob below deletes the job; a unique_ptr would delete it a second
    // time.
    IDeviceJob* job = converter->ConvertJDFToMachineJob(node, id, L"sender", false, true, files, L"");
    job->GetJobAttributes(text, text);
    job->SetJobAttributes(text, text);
    EXPECT_EQ(job->GetDeviceJobId(), 12);
    EXPECT_EQ(job->GetDeviceId(), L"dev");
    job->SetDeviceId(id);
    // The job is gone after this call, so the reads of its id and device have to come before it.
    machine->LoadJob(job, id);
    JDF::JDFResourceCmdParams params;
    // The argument is evaluated before the call, so the conversion is logged ahead of
    // LoadResources. The new resources go straight to their new owner.
    machine->LoadResources(converter->ConvertJDFResourceToMachineResource(params), true, false);
    // On the stack, as DeleteResources does not delete what it is given.
    CResources kept;
    machine->DeleteResources(&kept);
    // Not in the expected list, where DeleteJob follows DeleteResources directly: the default logs
    // nothing.
    EXPECT_FALSE(machine->LoadPreview(L"/cache/preview.gif", id)); // the default
    machine->DeleteJob(id);
    machine->HoldJob(id);
    machine->ResumeJob(id);
    machine->SuspendJob(id);
    machine->AbortJob(id);
    machine->DoAction(id, 0);
    machine->AddRun(id, text, L"");
    machine->RemoveRun(id, text);
    CJobReceiver jobReceiver;
    CDeviceReceiver deviceReceiver;
    // The receivers are handed over for registration and never called by this machine, so no event
    // entry appears.
    EXPECT_EQ(machine->RegisterForJobEvents(&jobReceiver), 0);
    EXPECT_EQ(machine->RegisterForDeviceEvents(&deviceReceiver), 0);
    machine->IsServerReady();
    machine->IsConnectionValid();
    // The number passed plays no part: the answer is "1" for any job.
    EXPECT_EQ(machine->GetQueueEntryId(99), L"1");
    machine->GetJobStatus(id, status, text);
    EXPECT_EQ(machine->GetMachineJob(id), nullptr);

    // The whole list is compared, so a missing call, an extra one and a changed order all show.
    const std::vector<std::string> expected{
        "Login", "Logout", "UpdateDownloadProgressOfJob", "ConvertJDFToMachineJob", "GetJobAttributes",
        "SetJobAttributes", "GetDeviceJobId", "GetDeviceId", "SetDeviceId", "LoadJob",
        "ConvertJDFResourceToMachineResource", "LoadResources", "DeleteResources", "DeleteJob", "HoldJob", "ResumeJob",
        "SuspendJob", "AbortJob", "DoAction", "AddRun", "RemoveRun", "RegisterForJobEvents",
        "RegisterForDeviceEvents", "IsServerReady", "IsConnectionValid", "GetQueueEntryId", "GetJobStatus",
        "GetMachineJob"};
    EXPECT_EQ(calls, expected);
}

// Follows an event through the job side, then through the device side, and then calls the handlers
// and the signal and audit operations. Several interfaces share operation names, so the order of
// the expected list is what separates them.
TEST(InterfaceSlotsTest, EventSideOperationsDispatchThroughTheirInterfaces)
{
    calls.clear();
    CMachine machine;
    // The generator and auditor stay on the stack and are used through interface pointers, so
    // calls go by the virtual table while nothing is deleted through those pointers.
    CGenerator generatorObject;
    IStatusSignalGenerator* generator = &generatorObject;
    CAuditor auditorObject;
    IJobAuditor* auditor = &auditorObject;
    CHub hubObject;
    IServerMonitorHub* hub = &hubObject;

    // Deleted through the base pointer at the end of the test, which needs the interface's virtual
    // destructor.
    std::unique_ptr<IJobEventDispatcher> jobDispatcher(new CJobDispatcher);
    jobDispatcher->Init(generator, auditor, nullptr);
    jobDispatcher->Startup();
    std::unique_ptr<IJobEventInterpreter> jobInterpreter(CreateMarloJobInterpreter());
    jobInterpreter->Init(&machine);
    EXPECT_EQ(jobInterpreter->GetEventPreProcessor(), nullptr);
    // Not held by a smart pointer: InterpretEvent below takes it over, and DoesEventNeedHandling
    // has to come before that.
    IDeviceJobEvent* jobEvent = new CJobEvent;
    jobInterpreter->DoesEventNeedHandling(jobEvent);
    CDeviceJobEventInfo jobInfo;
    // Gives three entries: InterpretEvent, OnJobEvent from the dispatcher, and the destructor of
    // the event.
    jobInterpreter->InterpretEvent(jobEvent, jobDispatcher.get(), &jobInfo);
    std::wstring id = L"qe-1";
    // A null job is fine here because CJobInterpreter does not read it.
    jobInterpreter->GetMachineJobEvent(nullptr, id);
    std::unique_ptr<IJobEventReceiver> jobReceiver(new CJobReceiver);
    // This OnJobEvent is the receiver's and not the dispatcher's; the log has the same name for
    // both, followed each time by the destructor of an event.
    jobReceiver->OnJobEvent(new CJobEvent);
    jobDispatcher->Shutdown();

    std::unique_ptr<IDeviceEventDispatcher> deviceDispatcher(new CDeviceDispatcher);
    // The monitor is looked up as an argument, so GetServerMonitor(int) stands before the Init of
    // the device dispatcher in the log.
    deviceDispatcher->Init(generator, hub->GetServerMonitor(3));
    deviceDispatcher->Startup();
    std::unique_ptr<IDeviceEventInterpreter> deviceInterpreter(CreateMarloDeviceInterpreter());
    deviceInterpreter->Init(&machine);
    deviceInterpreter->GetEventPreProcessor();
    IDeviceEvent* deviceEvent = new CDeviceEvent;
    deviceInterpreter->DoesEventNeedHandling(deviceEvent);
    CDeviceEventInfo deviceInfo;
    // The same three steps as on the job side: interpret, dispatch, delete.
    deviceInterpreter->InterpretEvent(deviceEvent, deviceDispatcher.get(), &deviceInfo);
    std::unique_ptr<IDeviceEventReceiver> deviceReceiver(new CDeviceReceiver);
    deviceReceiver->OnDeviceEvent(new CDeviceEvent);
    deviceDispatcher->Shutdown();

    std::unique_ptr<IEventHandler> handler(new CHandler);
    handler->Execute(generator);
    // The handler gets itself as the other handler, which is enough to reach the slot.
    handler->Consolidate(handler.get());
    std::unique_ptr<IEventPreProcessor> preProcessor(new CPreProcessor);
    // CPreProcessor looks at none of its arguments, so null pointers do.
    preProcessor->PreProcessEvent(nullptr, nullptr, 0);

    TicketTableRecord ticket;
    DeviceTableRecord deviceRow;
    generator->GenerateTicketStatusSignal(&ticket, &jobInfo);
    generator->GenerateDeviceStatusSignal(&deviceRow);
    generator->GenerateReuturnQueueEntry(&ticket);
    // The fourth argument is left out and takes the default declared in IJobAuditor, the type of
    // the pointer.
    auditor->WriteJDFAuditInfo(ticket, &jobInfo, AUDITFOR_STATUS_CHANGE);

    // Two sequences from Init to Shutdown: the first is the job side, the second, after
    // GetServerMonitor(int), the device side. A destructor entry follows each point where an event
    // is consumed.
    const std::vector<std::string> expected{
        "Init", "Startup", "Init", "GetEventPreProcessor", "DoesEventNeedHandling", "InterpretEvent", "OnJobEvent",
        "~IDeviceJobEvent", "GetMachineJobEvent", "OnJobEvent", "~IDeviceJobEvent", "Shutdown",
        "GetServerMonitor(int)", "Init", "Startup", "Init", "GetEventPreProcessor", "DoesEventNeedHandling",
        "InterpretEvent", "OnDeviceEvent", "~IDeviceEvent", "OnDeviceEvent", "~IDeviceEvent", "Shutdown", "Execute",
        "Consolidate", "PreProcessEvent", "GenerateTicketStatusSignal", "GenerateDeviceStatusSignal",
        "GenerateReuturnQueueEntry", "WriteJDFAuditInfo"};
    EXPECT_EQ(calls, expected);
}

// Goes from the routing policy to the hub, the monitor and its machine, and then back to the hub
// for the operations on servers.
TEST(InterfaceSlotsTest, MonitorSideOperationsDispatchThroughTheirInterfaces)
{
    calls.clear();
    CHub hubObject;
    std::unique_ptr<ITicketRoutingPolicy> routing(new CRouting);
    IServerMonitorHub* hub = &hubObject;
    TicketTableRecord ticket;
    IServerMonitor* monitor = routing->SelectServerMonitor(ticket, hub);
    // ASSERT, because the monitor is used through this pointer in the rest of the test.
    ASSERT_EQ(monitor, &hubObject.m_monitor);

    std::shared_ptr<IMachine> machine = monitor->GetMachine();
    hubObject.m_monitor.m_machine.reset(); // the monitor lets go; the caller's handle keeps the machine
    // ASSERT, because the next line calls through the pointer. It would be empty if GetMachine had
    // not given the caller a share of its own.
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->IsServerReady());
    monitor->IsConnected();
    EXPECT_EQ(monitor->GetServerID(), 3);
    EXPECT_EQ(monitor->GetType(), IMachine::ServerType_Marlo);
    // Pins the number behind the name: the device below is given the same 5 as its server type.
    EXPECT_EQ(static_cast<int>(IMachine::ServerType_Marlo), 5);
    monitor->GetStatusSignalGenerator();
    monitor->OnServerDown();
    CDevice device(L"dev", 1, L"server", L"user", L"password", 5, L"0", L"3.1");
    monitor->AddDevice(device);
    std::wstring deviceId = L"dev";
    monitor->DeleteDevice(deviceId);
    int status = 1;
    // Starts at 1, so the 0 expected below can come from SetDeviceStatus alone.
    int errorCode = 1;
    monitor->SetDeviceStatus(deviceId, status, errorCode);
    EXPECT_EQ(errorCode, 0);

    std::list<IServerMonitor*> monitors;
    // The wide string picks the overload by device, where the policy's number 3 picked the one by
    // server id. The result is null and is not used.
    hub->GetServerMonitor(deviceId);
    hub->GetAllServerMonitors(monitors);
    int error = 0;
    hub->AddServer(device, error);
    std::wstring serverName = L"server";
    hub->DeleteServer(5, serverName, error);
    hub->Init(nullptr, nullptr, nullptr);
    hub->StartUp();
    hub->Shutdown();
    hub->StopPrinterIntake();

    const std::vector<std::string> expected{
        "SelectServerMonitor", "GetServerMonitor(int)", "GetMachine", "IsServerReady", "IsConnected", "GetServerID",
        "GetType", "GetStatusSignalGenerator", "OnServerDown", "AddDevice", "DeleteDevice", "SetDeviceStatus",
        "GetServerMonitor(device)", "GetAllServerMonitors", "AddServer", "DeleteServer", "Init", "StartUp",
        "Shutdown", "StopPrinterIntake"};
    EXPECT_EQ(calls, expected);
}

// Pins the order in which the interfaces declare their virtual functions. Code built against these
// headers calls by slot number, so a function added in the middle moves the later ones: one put
// before DeleteJob, slot 9, would push it to 10 and code not rebuilt would call the wrong
// function.
TEST(InterfaceSlotsTest, OperationsSitInTheirVirtualTableSlots)
{
    using ByServerId = IServerMonitor* (IServerMonitorHub::*)(int);
    using ByDeviceId = IServerMonitor* (IServerMonitorHub::*)(std::wstring&);
    // The first slot depends on where the destructor is declared. Declared first, it takes slots 0
    // and 1 and the operations start at 2; declared later, or not virtual, it leaves slot 0 to the
    // first operation. The two overloads of GetServerMonitor need a cast, as their name alone does
    // not say which one is meant.
    const struct
    {
        const char* operation;
        // What SlotOf works out from the header as built; -1 for a function that is not virtual,
        // which matches no expected value.
        long slot;
        // Written by hand and not derived, so a changed declaration order shows as a difference.
        long expected;
    } cases[] = {
        // Destructor first: slots 0 and 1.
        {"IMachine::Login", SlotOf(&IMachine::Login), 2},
        {"IMachine::Logout", SlotOf(&IMachine::Logout), 3},
        {"IMachine::UpdateDownloadProgressOfJob", SlotOf(&IMachine::UpdateDownloadProgressOfJob), 4},
        {"IMachine::LoadJob", SlotOf(&IMachine::LoadJob), 5},
        {"IMachine::LoadResources", SlotOf(&IMachine::LoadResources), 6},
        {"IMachine::DeleteResources", SlotOf(&IMachine::DeleteResources), 7},
        {"IMachine::LoadPreview", SlotOf(&IMachine::LoadPreview), 8},
        {"IMachine::DeleteJob", SlotOf(&IMachine::DeleteJob), 9},
        {"IMachine::HoldJob", SlotOf(&IMachine::HoldJob), 10},
        {"IMachine::ResumeJob", SlotOf(&IMachine::ResumeJob), 11},
        {"IMachine::SuspendJob", SlotOf(&IMachine::SuspendJob), 12},
        {"IMachine::AbortJob", SlotOf(&IMachine::AbortJob), 13},
        {"IMachine::DoAction", SlotOf(&IMachine::DoAction), 14},
        {"IMachine::AddRun", SlotOf(&IMachine::AddRun), 15},
        {"IMachine::RemoveRun", SlotOf(&IMachine::RemoveRun), 16},
        {"IMachine::RegisterForJobEvents", SlotOf(&IMachine::RegisterForJobEvents), 17},
        {"IMachine::RegisterForDeviceEvents", SlotOf(&IMachine::RegisterForDeviceEvents), 18},
        {"IMachine::IsServerReady", SlotOf(&IMachine::IsServerReady), 19},
        {"IMachine::IsConnectionValid", SlotOf(&IMachine::IsConnectionValid), 20},
        {"IMachine::GetQueueEntryId", SlotOf(&IMachine::GetQueueEntryId), 21},
        {"IMachine::GetJobStatus", SlotOf(&IMachine::GetJobStatus), 22},
        {"IMachine::GetMachineJob", SlotOf(&IMachine::GetMachineJob), 23},
        {"IMachine::HasJob", SlotOf(&IMachine::HasJob), 24},
        {"IDeviceJob::GetJobAttributes", SlotOf(&IDeviceJob::GetJobAttributes), 2},
        {"IDeviceJob::SetJobAttributes", SlotOf(&IDeviceJob::SetJobAttributes), 3},
        {"IDeviceJob::GetDeviceJobId", SlotOf(&IDeviceJob::GetDeviceJobId), 4},
        {"IDeviceJob::GetDeviceId", SlotOf(&IDeviceJob::GetDeviceId), 5},
        {"IDeviceJob::SetDeviceId", SlotOf(&IDeviceJob::SetDeviceId), 6},
        {"IJDFToJobConverter::ConvertJDFToMachineJob", SlotOf(&IJDFToJobConverter::ConvertJDFToMachineJob), 2},
        {"IJDFToJobConverter::ConvertJDFResourceToMachineResource",
         SlotOf(&IJDFToJobConverter::ConvertJDFResourceToMachineResource), 3},
        {"IJobEventReceiver::OnJobEvent", SlotOf(&IJobEventReceiver::OnJobEvent), 2},
        {"IDeviceEventReceiver::OnDeviceEvent", SlotOf(&IDeviceEventReceiver::OnDeviceEvent), 2},
        // Dispatchers: destructor last.
        {"IJobEventDispatcher::Init", SlotOf(&IJobEventDispatcher::Init), 0},
        {"IJobEventDispatcher::OnJobEvent", SlotOf(&IJobEventDispatcher::OnJobEvent), 1},
        {"IJobEventDispatcher::Startup", SlotOf(&IJobEventDispatcher::Startup), 2},
        {"IJobEventDispatcher::Shutdown", SlotOf(&IJobEventDispatcher::Shutdown), 3},
        {"IDeviceEventDispatcher::Init", SlotOf(&IDeviceEventDispatcher::Init), 0},
        {"IDeviceEventDispatcher::OnDeviceEvent", SlotOf(&IDeviceEventDispatcher::OnDeviceEvent), 1},
        {"IDeviceEventDispatcher::Startup", SlotOf(&IDeviceEventDispatcher::Startup), 2},
        {"IDeviceEventDispatcher::Shutdown", SlotOf(&IDeviceEventDispatcher::Shutdown), 3},
        {"IEventHandler::Execute", SlotOf(&IEventHandler::Execute), 2},
        {"IEventHandler::Consolidate", SlotOf(&IEventHandler::Consolidate), 3},
        {"IEventProcessorDataprovider::IsJobExisting", SlotOf(&IEventProcessorDataprovider::IsJobExisting), 2},
        {"IEventProcessorDataprovider::IsDeviceConfigured", SlotOf(&IEventProcessorDataprovider::IsDeviceConfigured),
         3},
        {"IEventProcessorDataprovider::ChangeJobDeviceIndex",
         SlotOf(&IEventProcessorDataprovider::ChangeJobDeviceIndex), 4},
        {"IEventProcessorDataprovider::GetJobQId", SlotOf(&IEventProcessorDataprovider::GetJobQId), 5},
        {"IEventProcessorDataprovider::UpdateDeviceJobId", SlotOf(&IEventProcessorDataprovider::UpdateDeviceJobId), 6},
        {"IEventPreProcessor::PreProcessEvent", SlotOf(&IEventPreProcessor::PreProcessEvent), 2},
        {"IJobEventInterpreter::Init", SlotOf(&IJobEventInterpreter::Init), 2},
        {"IJobEventInterpreter::GetEventPreProcessor", SlotOf(&IJobEventInterpreter::GetEventPreProcessor), 3},
        {"IJobEventInterpreter::DoesEventNeedHandling", SlotOf(&IJobEventInterpreter::DoesEventNeedHandling), 4},
        {"IJobEventInterpreter::InterpretEvent", SlotOf(&IJobEventInterpreter::InterpretEvent), 5},
        {"IJobEventInterpreter::GetMachineJobEvent", SlotOf(&IJobEventInterpreter::GetMachineJobEvent), 6},
        {"IDeviceEventInterpreter::Init", SlotOf(&IDeviceEventInterpreter::Init), 2},
        {"IDeviceEventInterpreter::GetEventPreProcessor", SlotOf(&IDeviceEventInterpreter::GetEventPreProcessor), 3},
        {"IDeviceEventInterpreter::DoesEventNeedHandling", SlotOf(&IDeviceEventInterpreter::DoesEventNeedHandling),
         4},
        {"IDeviceEventInterpreter::InterpretEvent", SlotOf(&IDeviceEventInterpreter::InterpretEvent), 5},
        // No virtual destructor.
        {"IStatusSignalGenerator::GenerateTicketStatusSignal",
         SlotOf(&IStatusSignalGenerator::GenerateTicketStatusSignal), 0},
        {"IStatusSignalGenerator::GenerateDeviceStatusSignal",
         SlotOf(&IStatusSignalGenerator::GenerateDeviceStatusSignal), 1},
        {"IStatusSignalGenerator::GenerateReuturnQueueEntry", SlotOf(&IStatusSignalGenerator::GenerateReuturnQueueEntry),
         2},
        // Destructor second.
        {"IJobAuditor::WriteJDFAuditInfo", SlotOf(&IJobAuditor::WriteJDFAuditInfo), 0},
        {"IServerMonitor::IsConnected", SlotOf(&IServerMonitor::IsConnected), 0},
        {"IServerMonitor::GetMachine", SlotOf(&IServerMonitor::GetMachine), 1},
        {"IServerMonitor::GetServerID", SlotOf(&IServerMonitor::GetServerID), 2},
        {"IServerMonitor::GetType", SlotOf(&IServerMonitor::GetType), 3},
        {"IServerMonitor::GetStatusSignalGenerator", SlotOf(&IServerMonitor::GetStatusSignalGenerator), 4},
        {"IServerMonitor::OnServerDown", SlotOf(&IServerMonitor::OnServerDown), 5},
        {"IServerMonitor::AddDevice", SlotOf(&IServerMonitor::AddDevice), 6},
        {"IServerMonitor::DeleteDevice", SlotOf(&IServerMonitor::DeleteDevice), 7},
        {"IServerMonitor::SetDeviceStatus", SlotOf(&IServerMonitor::SetDeviceStatus), 8},
        {"IServerMonitorHub::GetServerMonitor(int)", SlotOf(static_cast<ByServerId>(&IServerMonitorHub::GetServerMonitor)),
         2},
        {"IServerMonitorHub::GetServerMonitor(device)",
         SlotOf(static_cast<ByDeviceId>(&IServerMonitorHub::GetServerMonitor)), 3},
        {"IServerMonitorHub::GetAllServerMonitors", SlotOf(&IServerMonitorHub::GetAllServerMonitors), 4},
        {"IServerMonitorHub::AddServer", SlotOf(&IServerMonitorHub::AddServer), 5},
        {"IServerMonitorHub::DeleteServer", SlotOf(&IServerMonitorHub::DeleteServer), 6},
        {"IServerMonitorHub::Init", SlotOf(&IServerMonitorHub::Init), 7},
        {"IServerMonitorHub::StartUp", SlotOf(&IServerMonitorHub::StartUp), 8},
        {"IServerMonitorHub::Shutdown", SlotOf(&IServerMonitorHub::Shutdown), 9},
        {"IServerMonitorHub::StopPrinterIntake", SlotOf(&IServerMonitorHub::StopPrinterIntake), 10},
        {"ITicketRoutingPolicy::SelectServerMonitor", SlotOf(&ITicketRoutingPolicy::SelectServerMonitor), 2},
    };
    // EXPECT lets the loop go on, so one run names each operation that has moved and not just the
    // first.
    for (const auto& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.operation;
}

// Adds four files in an order that follows neither their names nor rising addresses, and checks
// that the map gives them back in just that order.
TEST(InterfaceSlotsTest, ContentFilesIterateInTheOrderTheyWereAdded)
{
    // File names on the heap, added from the highest address to the lowest
    // and not in alphabetical order.
    std::vector<std::unique_ptr<wxFileName>> names;
    // Each name is a heap object of its own, so its address stays the same while the vector grows.
    for (const wchar_t* path : {L"/cache/c.pdf", L"/cache/a.pdf", L"/cache/d.pdf", L"/cache/b.pdf"})
        names.push_back(std::make_unique<wxFileName>(path));
    // Pointers for sorting alone; the names stay owned by the first vector.
    std::vector<const wxFileName*> byAddress;
    for (const auto& name : names)
        byAddress.push_back(name.get());
    // std::greater gives a total order for pointers to separate objects, which the plain >
    // operator does not promise. A map ordered by address would list these files in reverse.
    std::sort(byAddress.begin(), byAddress.end(), std::greater<const wxFileName*>());

    ContentFileMap files;
    std::vector<std::wstring> added;
    for (const wxFileName* name : byAddress)
    {
        // Numbers the runs by how many files were added before: run-0 for the first, run-3 for the
        // last.
        const std::wstring runId = L"run-" + std::to_wstring(added.size());
        AddContentFile(files, *name, runId);
        // Notes the file name without its folder together with the run, such as "b.pdf=run-0", so
        // a run paired with the wrong file shows as well as a wrong order.
        added.push_back(name->GetFullName().ToStdWstring() + L"=" + runId);
    }

    std::vector<std::wstring> seen;
    // Builds the same text from the map: the file name comes from the key, the run id from the
    // value.
    for (const auto& file : files)
        seen.push_back(file.first.fileName.GetFullName().ToStdWstring() + L"=" + file.second);
    EXPECT_EQ(seen, added);

    // The same file twice is two content rows.
    AddContentFile(files, *names[0], L"run-again");
    // Four files and the repeated c.pdf make 5; a map that took the file name alone as its key
    // would stay at 4.
    EXPECT_EQ(files.size(), 5u);
    // The repeated file stands at the end, as the last one added, and not beside its first entry.
    EXPECT_EQ(files.rbegin()->second, L"run-again");
}
