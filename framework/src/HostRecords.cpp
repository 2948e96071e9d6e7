// This host's own rows in the job database: its print server and the one
// device that stands for it.
#include "ConnectorServer.h"

#include "ConnectorParts.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TableRecords.h"

#include <iostream>

namespace
{
const int HOST_SERVER_TYPE = 5;
} // namespace

std::string CDORUrezizezoServer::GetSystemIPAddress()
{
    return ChooseHostAddress(m_pParts->ListHostInterfaces(), ConfigStore::GetHostAddressInterfaces());
}

std::string CDORUrezizezoServer::GetSystemMACAddress()
{
    const std::string name = ConfigStore::GetHostHardwareInterface();
    const std::string address = FormatHardwareAddress(m_pParts->ListHostInterfaces(), name);
    if (address.empty())
    {
        Logger::Initialise()->Log(0, L"CDORUrezizezoServer::GetSystemMACAddress(): no hardware address for the "
                                     L"interface \"%s\" (Host/HardwareInterface)", name);
        return address;
    }
    std::cout << "MAC Addr: " << address << std::endl;
    return address;
}

bool CDORUrezizezoServer::CreateDBRecords()
{
    Logger* logger = Logger::Initialise();
    const std::wstring address = StringUtils::wstringFromstring(GetSystemIPAddress());
    const std::wstring hardwareAddress = StringUtils::wstringFromstring(GetSystemMACAddress());

    DeviceTableRecord device;
    device.m_deviceId = hardwareAddress;
    device.m_subscriptionUrl = L"http://" + address;
    device.m_deviceIndex = 1;
    device.m_operationMode = 1;

    CDataAccessProvider* data = CDataAccessProvider::GetInstance();
    IServerDataProvider* servers = data->GetServerDataProvider();
    IDeviceDataProvider* devices = data->GetDeviceDataProvider();
    std::vector<ServerTableRecord> rows;
    if (!servers->GetServerRecords(rows))
    {
        logger->Log(0, L"%s", L"CDORUrezizezoServer::CreateDBRecords(): the job database cannot be read (DB/IP); "
                             L"no host rows written");
        return false;
    }
    if (!rows.empty())
    {
        ServerTableRecord renamed;
        renamed.m_computerName = address;
        servers->UpdateServerRecord(rows.front().m_serverId, renamed);
        for (const std::wstring& deviceId : devices->GetAllDeviceIds())
            devices->DeleteDevice(deviceId);
    }
    else
    {
        ServerTableRecord host;
        host.m_computerName = address;
        host.m_loginUserName = ConfigStore::GetPrintServerLoginUser();
        host.m_loginPassword = ConfigStore::GetPrintServerLoginPassword();
        host.m_serialNumber = L"0";
        host.m_serverType = HOST_SERVER_TYPE;
        host.m_version = L"3.1";
        servers->AddServer(&host);
        servers->GetServerRecords(rows);
    }
    if (hardwareAddress.empty())
    {
        logger->Log(0, L"%s", L"CDORUrezizezoServer::CreateDBRecords(): no hardware address; no DEVICE row added");
        return true;
    }
    if (rows.empty())
    {
        logger->Log(0, L"%s", L"CDORUrezizezoServer::CreateDBRecords(): the SERVER table is empty; no DEVICE row added");
        return true;
    }
    device.m_serverId = rows.front().m_serverId;
    devices->AddDevice(&device);
    return true;
}
