#pragma once

// Print-server monitor tests run against the private job database with the
// test printer (tests/doubles/include/TestPrinter.h) found by the machine
// object creator in this program, a short poll interval and traces on.

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "JobStoreTestSuite.h"
#include "LogCapture.h"
#include "Polling.h"
#include "TestDatabase.h"
#include "TestPrinter.h"

#include <algorithm>
#include <string>
#include <vector>

class MonitorDatabaseTest : public CJobStoreTestSuite
{
protected:
    static void SetUpTestSuite()
    {
        CJobStoreTestSuite::SetUpTestSuite();
        ConfigStore::SetAgentSenderID();
        ConfigStore::SetIntAttribute("PrintServer/PollIntervalMs", 20);
        // Every poll applies the configured level: keep the traces.
        ConfigStore::SetIntAttribute("Log/Level", 5);
        ConfigStore::SetIntAttribute("Log/JMF", 0);
    }
    void SetUp() override
    {
        CJobStoreTestSuite::SetUp();
        CTestPrinter::Instance().Reset();
    }

    static IServerDataProvider* Servers() { return CDataAccessProvider::GetInstance()->GetServerDataProvider(); }
    static IDeviceDataProvider* Devices() { return CDataAccessProvider::GetInstance()->GetDeviceDataProvider(); }

    // A new SERVER row of the type; its id.
    static int AddServer(const std::wstring& name, int type = IMachine::ServerType_Marlo,
                         const std::wstring& password = L"pw")
    {
        ServerTableRecord row;
        row.m_computerName = name;
        row.m_serverType = type;
        row.m_loginUserName = L"operator";
        row.m_loginPassword = password;
        EXPECT_TRUE(Servers()->AddServer(&row));
        return row.m_serverId;
    }

    static void AddDeviceRow(const std::wstring& deviceId, int serverId)
    {
        DeviceTableRecord row;
        row.m_serverId = serverId;
        row.m_deviceId = deviceId;
        row.m_subscriptionUrl = L"http://10.0.0.1:8010/" + deviceId;
        row.m_status = 1;
        EXPECT_TRUE(Devices()->AddDevice(&row));
    }

    static size_t CountOf(const CLogCapture& log, const std::wstring& line)
    {
        const auto messages = log.Messages();
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), line));
    }
};
