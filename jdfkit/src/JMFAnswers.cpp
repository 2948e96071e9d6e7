/*
 * Maps the enumerated attributes of notifications, queues, queue entries, devices, modules and
 * submission methods to enums and back. Each getter hands an attribute name and a name table to
 * GetEnumAttribute and casts the number it returns, and the matching setter passes the same table
 * to SetEnumAttribute. The casts check nothing, so the number found for a name has to equal its
 * enumerator.
 */
#include "jdf/JMFAnswers.h"

namespace JDF
{

namespace
{

const wchar_t* const kClassNames[] = {L"Unknown", L"Event", L"Information", L"Warning", L"Error", L"Fatal"};

// A queue entry and a queue both use an attribute called Status, but with different tables: Held
// is at position 3 here and at position 6 in kQueueStatusNames. The two tables must not be swapped
// or merged.
const wchar_t* const kQueueEntryStatusNames[] = {L"Unknown",   L"Running",       L"Waiting",
                                                 L"Held",      L"Removed",       L"Suspended",
                                                 L"PendingReturn", L"Completed", L"Aborted"};

const wchar_t* const kQueueStatusNames[] = {L"Unknown", L"Blocked", L"Closed", L"Full",
                                            L"Running", L"Waiting", L"Held"};

const wchar_t* const kDeviceStatusNames[] = {L"Unknown", L"Idle",    L"Down",   L"Setup",
                                             L"Running", L"Cleanup", L"Stopped"};

const wchar_t* const kDeviceConditionNames[] = {L"Unknown", L"OK", L"NeedsAttention", L"Failure", L"OffLine"};

const wchar_t* const kDeviceOperationModeNames[] = {L"Unknown", L"Productive", L"NonProductive", L"Maintenance"};

const wchar_t* const kPackagingNames[] = {L"Unknown", L"MIME"};

} // namespace

JDFNotification::EnumClass JDFNotification::GetClass() const
{
    return static_cast<EnumClass>(GetEnumAttribute(L"Class", Names(kClassNames)));
}

void JDFNotification::SetClass(EnumClass value)
{
    SetEnumAttribute(L"Class", value, Names(kClassNames));
}

JDFQueueEntry::EnumQueueEntryStatus JDFQueueEntry::GetStatus() const
{
    return static_cast<EnumQueueEntryStatus>(GetEnumAttribute(L"Status", Names(kQueueEntryStatusNames)));
}

void JDFQueueEntry::SetStatus(EnumQueueEntryStatus status)
{
    SetEnumAttribute(L"Status", status, Names(kQueueEntryStatusNames));
}

JDFAutoQueue::EnumStatus JDFQueue::GetStatus() const
{
    return static_cast<EnumStatus>(GetEnumAttribute(L"Status", Names(kQueueStatusNames)));
}

void JDFQueue::SetStatus(EnumStatus status)
{
    SetEnumAttribute(L"Status", status, Names(kQueueStatusNames));
}

void JDFModuleStatus::SetDeviceStatus(int status)
{
    // The status arrives as a plain int, so the compiler does not check that it is a device
    // status. It is written with the table of JDFDeviceInfo, which keeps the spelling the same for
    // modules and devices.
    SetEnumAttribute(L"DeviceStatus", status, JDFDeviceInfo::DeviceStatusNames());
}

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference. Being a function static, it is also ready for calls made while other globals are
// still being initialised.
const JDFElement::EnumNames& JDFDeviceInfo::DeviceStatusNames()
{
    static const EnumNames names = Names(kDeviceStatusNames);
    return names;
}

const JDFElement::EnumNames& JDFDeviceInfo::DeviceOperationModeNames()
{
    static const EnumNames names = Names(kDeviceOperationModeNames);
    return names;
}

JDFDeviceInfo::EnumDeviceStatus JDFDeviceInfo::GetDeviceStatus() const
{
    return static_cast<EnumDeviceStatus>(GetEnumAttribute(L"DeviceStatus", DeviceStatusNames()));
}

void JDFDeviceInfo::SetDeviceStatus(EnumDeviceStatus status)
{
    SetEnumAttribute(L"DeviceStatus", status, DeviceStatusNames());
}

JDFDeviceInfo::EnumDeviceCondition JDFDeviceInfo::GetDeviceCondition() const
{
    return static_cast<EnumDeviceCondition>(GetEnumAttribute(L"DeviceCondition", Names(kDeviceConditionNames)));
}

void JDFDeviceInfo::SetDeviceCondition(EnumDeviceCondition condition)
{
    SetEnumAttribute(L"DeviceCondition", condition, Names(kDeviceConditionNames));
}

// JDFMISDetails uses the same names for its own attribute, so a change to that table affects both
// classes.
JDFDeviceInfo::EnumDeviceOperationMode JDFDeviceInfo::GetDeviceOperationMode() const
{
    return static_cast<EnumDeviceOperationMode>(
        GetEnumAttribute(L"DeviceOperationMode", DeviceOperationModeNames()));
}

void JDFDeviceInfo::SetDeviceOperationMode(EnumDeviceOperationMode mode)
{
    SetEnumAttribute(L"DeviceOperationMode", mode, DeviceOperationModeNames());
}

JDFSubmissionMethods::EnumPackaging JDFSubmissionMethods::GetPackaging() const
{
    return static_cast<EnumPackaging>(GetEnumAttribute(L"Packaging", Names(kPackagingNames)));
}

void JDFSubmissionMethods::SetPackaging(EnumPackaging packaging)
{
    SetEnumAttribute(L"Packaging", packaging, Names(kPackagingNames));
}

void JDFSubmissionMethods::SetURLSchemes(const std::vector<WString>& schemes)
{
    SetListAttribute(L"URLSchemes", schemes);
}

} // namespace JDF
