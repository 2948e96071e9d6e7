/*
 * Typed handles over XML elements: setters write C++ values as attributes, and the Append methods
 * add a child element and return it as its own handle type for further filling. The content lives
 * in the shared document, so copies of a handle change the same element. An answer is built from
 * the outside in, for instance a JDFQueue, then AppendQueueEntry, then the setters of that entry.
 * The parent handle must hold an element first, because a write through a null handle throws a
 * JDFException. Each enum here starts with an Unknown value of 0.
 */
#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFResource.h"
#include "jdf/JDFTypes.h"

#include <vector>

namespace JDF
{

// Elements that JMF answers are made of.

class JDFComment : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFComment, L"Comment")
};

class JDFError : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFError, L"Error")

public:
    WString GetErrorID() const { return GetAttribute(L"ErrorID"); }
    void SetErrorID(const WString& id) { SetAttribute(L"ErrorID", id); }
};

class JDFNotification : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFNotification, L"Notification")

public:
    // Numbered from 0 in the order listed: Event is 1, Warning 3, Error 4 and Fatal 5. A
    // comparison such as GetClass() >= Class_Error therefore picks errors and fatal ones, and a
    // value inserted in between would shift the numbers after it.
    enum EnumClass
    {
        Class_Unknown, Class_Event, Class_Information, Class_Warning, Class_Error, Class_Fatal
    };

    EnumClass GetClass() const;
    void SetClass(EnumClass value);
    // Adds a new child on each call instead of reusing one, so two calls leave two Error elements.
    // The returned handle shares the new element: SetErrorID on it changes this notification's
    // content directly.
    JDFError AppendError() { return AppendElement(L"Error"); }
    JDFComment AppendComment() { return AppendElement(L"Comment"); }

    // As an audit of a JDF node: who noticed it, for which job part.
    void SetAgentName(const WString& name) { SetAttribute(L"AgentName", name); }
    void SetAgentVersion(const WString& version) { SetAttribute(L"AgentVersion", version); }
    void SetJobID(const WString& id) { SetAttribute(L"JobID", id); }
    void SetJobPartID(const WString& id) { SetAttribute(L"JobPartID", id); }
};

class JDFAutoQueueEntry : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAutoQueueEntry, L"QueueEntry")

public:
    // JDFQueueEntry inherits these names, so JDFQueueEntry::QueueEntryStatus_Held and
    // JDFAutoQueueEntry::QueueEntryStatus_Held are the same constant, 3.
    enum EnumQueueEntryStatus
    {
        QueueEntryStatus_Unknown, QueueEntryStatus_Running, QueueEntryStatus_Waiting,
        QueueEntryStatus_Held, QueueEntryStatus_Removed, QueueEntryStatus_Suspended,
        QueueEntryStatus_PendingReturn, QueueEntryStatus_Completed, QueueEntryStatus_Aborted
    };
};

class JDFQueueEntry : public JDFAutoQueueEntry
{
    JDF_ELEMENT_HANDLE(JDFQueueEntry, L"QueueEntry")

public:
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    void SetQueueEntryID(const WString& id) { SetAttribute(L"QueueEntryID", id); }
    WString GetDeviceID() const { return GetAttribute(L"DeviceID"); }
    void SetDeviceID(const WString& id) { SetAttribute(L"DeviceID", id); }
    WString GetJobID() const { return GetAttribute(L"JobID"); }
    void SetJobID(const WString& id) { SetAttribute(L"JobID", id); }
    WString GetJobPartID() const { return GetAttribute(L"JobPartID"); }
    void SetJobPartID(const WString& id) { SetAttribute(L"JobPartID", id); }
    EnumQueueEntryStatus GetStatus() const;
    void SetStatus(EnumQueueEntryStatus status);
    void SetSubmissionTime(const JDFDate& time) { SetAttribute(L"SubmissionTime", time.DateTimeISO()); }
};

class JDFAutoQueue : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAutoQueue, L"Queue")

public:
    // Inside the queue classes this name hides the EnumStatus that JDFJobPhase uses for a node's
    // status. The two are different types, so a job status has to be mapped by meaning and not
    // cast by number.
    enum EnumStatus
    {
        Status_Unknown, Status_Blocked, Status_Closed, Status_Full, Status_Running,
        Status_Waiting, Status_Held
    };
};

class JDFQueue : public JDFAutoQueue
{
    JDF_ELEMENT_HANDLE(JDFQueue, L"Queue")

public:
    WString GetDeviceID() const { return GetAttribute(L"DeviceID"); }
    void SetDeviceID(const WString& id) { SetAttribute(L"DeviceID", id); }
    EnumStatus GetStatus() const;
    void SetStatus(EnumStatus status);
    void SetQueueSize(int size) { SetAttribute(L"QueueSize", size); }
    JDFDevice AppendDevice() { return AppendElement(L"Device"); }
    JDFQueueEntry AppendQueueEntry() { return AppendElement(L"QueueEntry"); }
    // The index counts QueueEntry children from 0. The empty WString only fills the namespace
    // parameter that comes before it. Check the result with isNull() before setting anything on it
    // when the entry may be absent.
    JDFQueueEntry GetQueueEntry(int index = 0) const { return GetElement(L"QueueEntry", WString(), index); }
};

// SetDeviceStatus takes a plain int because EnumDeviceStatus belongs to JDFDeviceInfo, which is
// defined further down. That class in turn returns a JDFModuleStatus by value from an inline
// method and so needs this one complete first.
class JDFModuleStatus : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFModuleStatus, L"ModuleStatus")

public:
    // The attribute holds the list's text form: a list of 1, 3 to 5, and 8 is written "1 3~5 8".
    void SetModuleIndex(const JDFIntegerRangeList& index) { SetAttribute(L"ModuleIndex", index.GetString()); }
    void SetModuleType(const WString& type) { SetAttribute(L"ModuleType", type); }
    // A number of JDFDeviceInfo::EnumDeviceStatus.
    void SetDeviceStatus(int status);
};

// Calling init() first makes a null handle fail there with the null-element exception, before any
// attribute is attempted.
class JDFDeviceInfo : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFDeviceInfo, L"DeviceInfo")

public:
    // The numbers matter as well as the names, since JDFModuleStatus::SetDeviceStatus receives
    // them as int: 4 stands for DeviceStatus_Running. Reordering the list changes what callers
    // passing numbers say.
    enum EnumDeviceStatus
    {
        DeviceStatus_Unknown, DeviceStatus_Idle, DeviceStatus_Down, DeviceStatus_Setup,
        DeviceStatus_Running, DeviceStatus_Cleanup, DeviceStatus_Stopped
    };
    enum EnumDeviceCondition
    {
        DeviceCondition_Unknown, DeviceCondition_OK, DeviceCondition_NeedsAttention,
        DeviceCondition_Failure, DeviceCondition_OffLine
    };
    // JDFMISDetails uses this enum for its own operation mode, so a change to the values affects
    // job phases as well as devices.
    enum EnumDeviceOperationMode
    {
        DeviceOperationMode_Unknown, DeviceOperationMode_Productive,
        DeviceOperationMode_NonProductive, DeviceOperationMode_Maintenance
    };

    // Makes the element ready to be filled (nothing is required of it yet).
    void init() { RequireNotNull(); }
    EnumDeviceStatus GetDeviceStatus() const;
    void SetDeviceStatus(EnumDeviceStatus status);
    EnumDeviceCondition GetDeviceCondition() const;
    void SetDeviceCondition(EnumDeviceCondition condition);
    EnumDeviceOperationMode GetDeviceOperationMode() const;
    void SetDeviceOperationMode(EnumDeviceOperationMode mode);
    void SetStatusDetails(const WString& details) { SetAttribute(L"StatusDetails", details); }
    JDFModuleStatus AppendModuleStatus() { return AppendElement(L"ModuleStatus"); }
    JDFDevice AppendDevice() { return AppendElement(L"Device"); }

    // Static, so the name tables can be used without having a DeviceInfo element.
    static const EnumNames& DeviceStatusNames();
    static const EnumNames& DeviceOperationModeNames();
};

class JDFDeviceList : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFDeviceList, L"DeviceList")

public:
    JDFDeviceInfo AppendDeviceInfo() { return AppendElement(L"DeviceInfo"); }
};

class JDFSubmissionMethods : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFSubmissionMethods, L"SubmissionMethods")

public:
    enum EnumPackaging
    {
        Packaging_Unknown, Packaging_MIME
    };

    void SetFile(bool value) { SetBoolAttribute(L"File", value); }
    void SetHttpGet(bool value) { SetBoolAttribute(L"HttpGet", value); }
    // Sets just the MIME attribute; the packaging is a separate setting, made with SetPackaging.
    void SetMIME(bool value) { SetBoolAttribute(L"MIME", value); }
    void SetPackaging(EnumPackaging packaging);
    EnumPackaging GetPackaging() const;
    void SetURLSchemes(const std::vector<WString>& schemes);
};

class JDFMessageService : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFMessageService, L"MessageService")

public:
    void SetType(const WString& type) { SetAttribute(L"Type", type); }
    // The flags go through SetBoolAttribute because SetAttribute has an int overload, which a bool
    // would silently promote to.
    void SetAcknowledge(bool value) { SetBoolAttribute(L"Acknowledge", value); }
    void SetCommand(bool value) { SetBoolAttribute(L"Command", value); }
    void SetPersistent(bool value) { SetBoolAttribute(L"Persistent", value); }
    void SetQuery(bool value) { SetBoolAttribute(L"Query", value); }
    void SetSignal(bool value) { SetBoolAttribute(L"Signal", value); }
};

} // namespace JDF
