/*
 * Answers a KnownDevices query with the range of integration versions and a DeviceInfo for each
 * device whose row can still be read. The ids are read before the response is touched, so a failed
 * read is answered by a refusal alone. CMyJDFDeviceInfo then fills each element from the device's
 * row.
 */
#include "KnownDevicesProcessor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "MyJDFDeviceInfo.h"

#include "jdf/Namespaces.h"

namespace
{
// A version the settings do not give is left out.
void SetWhenKnown(JDF::JDFResponse& response, const wchar_t* attribute, const std::wstring& version)
{
    if (!version.empty())
        response.SetAttribute(attribute, version);
}
} // namespace

int CKnownDevicesProcessor::Process(JDF::JDFResponse& response, bool)
{
    // No value is a failed read; an empty list is a valid result and gives a DeviceList without
    // entries.
    const std::optional<std::vector<std::wstring>> deviceIDs = ReadAllDeviceIds();
    if (!deviceIDs)
    {
        m_logger->Log(1, L"CKnownDevicesProcessor::Process Failed: the devices could not be read");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The devices could not be read");
        return 0;
    }
    try
    {
        // Declared before the attributes below, whose names use the ZQL prefix.
        response.AddNameSpace(JDF::ZQL_PREFIX, JDF::ZQL_NAMESPACE_URI);
        SetWhenKnown(response, L"ZQL:MinIntegrationVer", ConfigStore::GetIntegrationVersionMin());
        SetWhenKnown(response, L"ZQL:MaxIntegrationVer", ConfigStore::GetIntegrationVersionMax());
        JDF::JDFDeviceList list = response.AppendDeviceList();

        IDeviceDataProvider* devices = CDataAccessProvider::GetInstance()->GetDeviceDataProvider();
        // The list is walked backwards: ids read as A, B, C are answered as C, B, A.
        for (auto id = deviceIDs->rbegin(); id != deviceIDs->rend(); ++id)
        {
            DeviceTableRecord row;
            // A device whose row went away since the list was read is left out.
            if (!devices->GetDeviceRecord(*id, &row))
                continue;
            CMyJDFDeviceInfo(list.AppendDeviceInfo()).GetJDFDeviceInfo(m_message, row);
        }
    }
    catch (const JDF::JDFException&)
    {
        m_logger->Log(5, L"CKnownDevicesProcessor::Process->Failed");
    }
    return 0;
}
