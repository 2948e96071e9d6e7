/*
 * Maps the cost type, work type and operation mode of MIS details and the status of a job phase
 * between attribute text and enums, each pair of methods working from one shared name table.
 */
#include "jdf/JMFSignals.h"

namespace JDF
{

namespace
{
const wchar_t* const COST_TYPE_NAMES[] = {L"Unknown", L"Chargeable", L"NonChargeable"};
const wchar_t* const WORK_TYPE_NAMES[] = {L"Unknown", L"Original", L"Alteration", L"Rework"};
} // namespace

JDFMISDetails::EnumCostType JDFMISDetails::GetCostType() const
{
    return static_cast<EnumCostType>(GetEnumAttribute(L"CostType", Names(COST_TYPE_NAMES)));
}

void JDFMISDetails::SetCostType(EnumCostType type)
{
    SetEnumAttribute(L"CostType", type, Names(COST_TYPE_NAMES));
}

JDFDeviceInfo::EnumDeviceOperationMode JDFMISDetails::GetDeviceOperationMode() const
{
    // The table and the enum both come from JDFDeviceInfo, so a mode read from a device can be set
    // here without conversion.
    return static_cast<JDFDeviceInfo::EnumDeviceOperationMode>(
        GetEnumAttribute(L"DeviceOperationMode", JDFDeviceInfo::DeviceOperationModeNames()));
}

void JDFMISDetails::SetDeviceOperationMode(JDFDeviceInfo::EnumDeviceOperationMode mode)
{
    SetEnumAttribute(L"DeviceOperationMode", mode, JDFDeviceInfo::DeviceOperationModeNames());
}

JDFMISDetails::EnumWorkType JDFMISDetails::GetWorkType() const
{
    return static_cast<EnumWorkType>(GetEnumAttribute(L"WorkType", Names(WORK_TYPE_NAMES)));
}

void JDFMISDetails::SetWorkType(EnumWorkType type)
{
    SetEnumAttribute(L"WorkType", type, Names(WORK_TYPE_NAMES));
}

JDFElement::EnumStatus JDFJobPhase::GetStatus() const
{
    // A job phase takes its status names from NodeStatusNames rather than from a table of its own.
    return static_cast<EnumStatus>(GetEnumAttribute(L"Status", NodeStatusNames()));
}

void JDFJobPhase::SetStatus(EnumStatus status)
{
    SetEnumAttribute(L"Status", status, NodeStatusNames());
}

} // namespace JDF
