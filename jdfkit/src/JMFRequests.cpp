/*
 * Maps the detail levels of a status query and the update method of a resource command between
 * attribute text and enums. Getter and setter of an attribute share one table, whose numbers have
 * to agree with the enumerators because the casts check nothing.
 */
#include "jdf/JMFRequests.h"

namespace JDF
{

namespace
{

const wchar_t* const kDeviceDetailsNames[] = {L"Unknown", L"None",       L"Brief", L"Modules",
                                              L"Details", L"Capability", L"Full",  L"NamedFeature"};

// The levels are not numbered alike in the two tables: Brief is 3 here but 2 in
// kDeviceDetailsNames, so a device level cannot be cast to a job level.
const wchar_t* const kJobDetailsNames[] = {L"Unknown", L"None", L"MIS", L"Brief", L"Full"};

const wchar_t* const kUpdateMethodNames[] = {L"Unknown", L"Complete", L"Incremental", L"Remove"};

} // namespace

JDFStatusQuParams::EnumDeviceDetails JDFStatusQuParams::GetDeviceDetails() const
{
    return static_cast<EnumDeviceDetails>(GetEnumAttribute(L"DeviceDetails", Names(kDeviceDetailsNames)));
}

void JDFStatusQuParams::SetDeviceDetails(EnumDeviceDetails details)
{
    SetEnumAttribute(L"DeviceDetails", details, Names(kDeviceDetailsNames));
}

JDFStatusQuParams::EnumJobDetails JDFStatusQuParams::GetJobDetails() const
{
    return static_cast<EnumJobDetails>(GetEnumAttribute(L"JobDetails", Names(kJobDetailsNames)));
}

void JDFStatusQuParams::SetJobDetails(EnumJobDetails details)
{
    SetEnumAttribute(L"JobDetails", details, Names(kJobDetailsNames));
}

JDFResourceCmdParams::EnumUpdateMethod JDFResourceCmdParams::GetUpdateMethod() const
{
    // Without the attribute the command replaces the resources whole.
    return static_cast<EnumUpdateMethod>(
        GetEnumAttribute(L"UpdateMethod", Names(kUpdateMethodNames), UpdateMethod_Complete));
}

void JDFResourceCmdParams::SetUpdateMethod(EnumUpdateMethod method)
{
    SetEnumAttribute(L"UpdateMethod", method, Names(kUpdateMethodNames));
}

} // namespace JDF
