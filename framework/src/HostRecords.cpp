// This host's own rows in the job database: its print server and the one
// device that stands for it.
#include "ConnectorServer.h"

#include "ConnectorParts.h"

#include "ConfigStore.h"
#include "ConnectorVersion.h"
#include "DataAccessProvider.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TableRecords.h"

#include <iostream>

namespace
{
const int HOST_SERVER_TYPE = 5;
} // namespace

// Logs which of the three ways led to the address: a preferred interface, the first one up and not
// loopback, or 127.0.0.1. The identity is returned even without a hardware address;
// CreateDBRecords then adds no device row.
SHostIdentity CDORUrezizezoServer::GetHostIdentity()
{
    Logger* logger = Logger::Initialise();
    const std::vector<std::string> preferred = ConfigStore::GetHostAddressInterfaces();
    const std::string hardwareName = ConfigStore::GetHostHardwareInterface();
    const SHostIdentity host = ChooseHostIdentity(m_pParts->ListHostInterfaces(), preferred, hardwareName);
    if (host.bAddressPreferred)
        logger->Log(1, L"This host's address: %s of the interface %s", host.strAddress, host.strAddressInterface);
    else if (!host.strAddressInterface.empty())
        logger->Log(1, L"No interface of Host/AddressInterfaces has an IPv4 address; this host's address: %s of "
                       L"the interface %s, the first that is up and not loopback",
                    host.strAddress, host.strAddressInterface);
    else
        logger->Log(1, L"%s", L"No interface of Host/AddressInterfaces and none that is up and not loopback has an "
                             L"IPv4 address; this host's address: 127.0.0.1");

    if (host.strHardwareAddress.empty())
    {
        logger->Log(0, L"CDORUrezizezoServer::GetHostIdentity(): no hardware address for the interface \"%s\" "
                       L"(Host/HardwareInterface)",
                    hardwareName);
        return host;
    }
    // The interface is filled in only together with a hardware address, so past the check above a
    // different name means that the choice fell back to the address's interface.
    if (host.strHardwareInterface != hardwareName)
        logger->Log(1, L"The interface %s of Host/HardwareInterface does not exist; this host's device is named by "
                       L"the hardware address of %s",
                    hardwareName, host.strHardwareInterface);
    std::cout << "MAC Addr: " << host.strHardwareAddress << std::endl;
    return host;
}

// Leaves the database with a server row named by this host's address and, when a hardware address
// is known, one device row tied to it. False means only that the server table could not be read; a
// start without a device row still counts as true.
bool CDORUrezizezoServer::CreateDBRecords()
{
    Logger* logger = Logger::Initialise();
    const SHostIdentity host = GetHostIdentity();
    const std::wstring address = StringUtils::wstringFromstring(host.strAddress);
    const std::wstring hardwareAddress = StringUtils::wstringFromstring(host.strHardwareAddress);

    DeviceTableRecord device;
    device.m_deviceId = hardwareAddress;
    device.m_subscriptionUrl = ConfigStore::GetDeviceJMFURL(address, hardwareAddress);
    device.m_deviceIndex = 1;
    device.m_operationMode = 1;

    CDataAccessProvider* data = CDataAccessProvider::GetInstance();
    IServerDataProvider* servers = data->GetServerDataProvider();
    IDeviceDataProvider* devices = data->GetDeviceDataProvider();
    std::vector<ServerTableRecord> rows;
    // The read tells an empty table from a database out of reach, and it comes before any row is
    // changed or deleted.
    if (!servers->GetServerRecords(rows))
    {
        logger->Log(0, L"%s", L"CDORUrezizezoServer::CreateDBRecords(): the job database cannot be read (DB/IP); "
                             L"no host rows written");
        return false;
    }
    if (!rows.empty())
    {
        // A server row that is already there is renamed, not joined by a second one, so it keeps
        // its id when the host's address changes. Only the first row is touched.
        ServerTableRecord renamed;
        renamed.m_computerName = address;
        servers->UpdateServerRecord(rows.front().m_serverId, renamed);
        // The device id is the hardware address, so a row from other hardware would stay beside
        // the new one if the old rows were not deleted first.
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
        host.m_version = CONNECTOR_VERSION;
        servers->AddServer(&host);
        // The server id is taken from the table and not from the record just added, so the rows
        // are read again. If the new row is not there, the empty list is caught below.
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
    // This id links the device to its server; both branches above leave the server's row at the
    // front of the list.
    device.m_serverId = rows.front().m_serverId;
    devices->AddDevice(&device);
    return true;
}
