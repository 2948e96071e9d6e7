#include "MyJDFDeviceInfo.h"

#include "DataAccessProvider.h"

#include "jdf/JDFParser.h"

namespace
{
bool IsDeviceStatus(int status)
{
    return status >= JDF::JDFDeviceInfo::DeviceStatus_Unknown && status <= JDF::JDFDeviceInfo::DeviceStatus_Stopped;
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
    if (row.m_condition > 0)
        SetDeviceCondition(static_cast<EnumDeviceCondition>(row.m_condition));
    if (row.m_operationMode > 0)
        SetDeviceOperationMode(static_cast<EnumDeviceOperationMode>(row.m_operationMode));
    // A DeviceInfo always tells a status: Unknown for one out of range.
    SetDeviceStatus(IsDeviceStatus(row.m_status) ? static_cast<EnumDeviceStatus>(row.m_status)
                                                 : DeviceStatus_Unknown);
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
        module.SetDeviceStatus(IsDeviceStatus(row.m_status) ? row.m_status : DeviceStatus_Unknown);
        return 0;
    }
    catch (const JDF::JDFException&)
    {
        return -1;
    }
}
