#include "MyJDFDeviceInfo.h"

#include "DataAccessProvider.h"

#include "jdf/EnumFromNumber.h"
#include "jdf/JDFParser.h"

namespace
{
// The row's device status; Unknown for one out of range.
JDF::JDFDeviceInfo::EnumDeviceStatus DeviceStatusOf(const DeviceTableRecord& row)
{
    return JDF::EnumFromNumber(row.m_status, JDF::JDFDeviceInfo::DeviceStatus_Stopped)
        .value_or(JDF::JDFDeviceInfo::DeviceStatus_Unknown);
}

// Whether the query's ID was registered by a JMF recipient.
bool IsRegisteredQuery(const JDF::JDFMessage& query)
{
    const std::wstring queryID = query.GetID();
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    IJobSenderDataProvider* senders = access ? access->GetJobSenderDataProvider() : nullptr;
    CJobSenderData sender;
    return !queryID.empty() && senders && senders->GetRecordByQueryId(queryID, sender);
}
} // namespace

int CMyJDFDeviceInfo::GetJDFDeviceInfo(const JDF::JDFMessage& query, const DeviceTableRecord& row)
{
    try
    {
        init();
        SetDeviceState(row);
        GetModuleStateInDeviceInfo(row);

        if (!row.m_capabilities.empty() && IsRegisteredQuery(query))
        {
            JDF::JDFParser parser;
            if (parser.StringParse(JDF::WString(row.m_capabilities), false, true, true))
            {
                MergeElement(parser.GetDocument().GetRoot(), false);
                // The stored description's state is as old as the
                // description: the row's is the printer's now.
                SetDeviceState(row);
            }
            return 0;
        }
        JDF::JDFDevice device = AppendDevice();
        device.SetDeviceID(row.m_deviceId);
        if (!row.m_subscriptionUrl.empty())
            device.SetJMFURL(row.m_subscriptionUrl);
        device.SetDeviceType(L"QZ");
        return 0;
    }
    catch (const JDF::JDFException&)
    {
        return -1;
    }
}

void CMyJDFDeviceInfo::SetDeviceState(const DeviceTableRecord& row)
{
    const auto condition = JDF::EnumFromNumber(row.m_condition, DeviceCondition_OffLine);
    if (condition && *condition != DeviceCondition_Unknown)
        SetDeviceCondition(*condition);
    const auto mode = JDF::EnumFromNumber(row.m_operationMode, DeviceOperationMode_Maintenance);
    if (mode && *mode != DeviceOperationMode_Unknown)
        SetDeviceOperationMode(*mode);
    // A DeviceInfo always tells a status: Unknown for one out of range.
    SetDeviceStatus(DeviceStatusOf(row));
    SetStatusDetails(row.m_statusMessage);
}

int CMyJDFDeviceInfo::GetModuleStateInDeviceInfo(const DeviceTableRecord& row)
{
    try
    {
        JDF::JDFModuleStatus module = AppendModuleStatus();
        module.SetModuleIndex(JDF::JDFIntegerRangeList(row.m_deviceIndex));
        module.SetModuleType(L"Printer");
        // The module always tells a status: Unknown for one out of range.
        module.SetDeviceStatus(DeviceStatusOf(row));
        return 0;
    }
    catch (const JDF::JDFException&)
    {
        return -1;
    }
}
