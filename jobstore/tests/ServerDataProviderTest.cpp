#include "JobStoreTestDatabase.h"

#include "DeviceDataProvider.h"
#include "PasswordCipher.h"
#include "ServerDataProvider.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace
{
ServerTableRecord FullServer(const std::wstring& name, int type)
{
    ServerTableRecord record;
    record.m_computerName = name;
    record.m_stateMessage = L"connected";
    record.m_state = 2;
    record.m_loginPassword = L"pa'ss\u00e9 w\u00f6rd";
    record.m_loginUserName = L"operator";
    record.m_serialNumber = L"SN-1";
    record.m_version = L"3.1";
    record.m_serverType = type;
    return record;
}
} // namespace

class ServerProviderTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        JobStoreDatabaseTest::SetUp();
        std::filesystem::create_directories(TEST_WORK_DIR);
        m_keyFile = std::string(TEST_WORK_DIR) + "/jobstore.key";
        std::remove(m_keyFile.c_str());
        m_provider = std::make_unique<CServerDataProvider>(m_interface.get(), m_keyFile);
    }

    int Add(const std::wstring& name, int type)
    {
        ServerTableRecord record = FullServer(name, type);
        EXPECT_TRUE(m_provider->AddServer(&record));
        return record.m_serverId;
    }

    std::string m_keyFile;
    std::unique_ptr<CServerDataProvider> m_provider;
};

TEST_F(ServerProviderTest, AddServerWritesItsColumnsInOrderAndReadsThemBack)
{
    ServerTableRecord record = FullServer(L"printhost", 5);
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddServer(&record));
    EXPECT_EQ(1, record.m_serverId);
    EXPECT_EQ((std::vector<std::string>{"COMPNAME", "LOGINPWD", "LOGINSERNAME", "SERIALNO", "STYPE", "STATE",
                                        "STATMSG", "VERSION"}),
              WrittenColumns(log, "SERVER"));
    ServerTableRecord read;
    ASSERT_TRUE(m_provider->GetServerRecord(1, &read));
    EXPECT_EQ(1, read.m_serverId);
    EXPECT_EQ(record.m_computerName, read.m_computerName);
    EXPECT_EQ(record.m_stateMessage, read.m_stateMessage);
    EXPECT_EQ(record.m_state, read.m_state);
    EXPECT_TRUE(record.m_loginPassword == read.m_loginPassword);
    EXPECT_EQ(record.m_loginUserName, read.m_loginUserName);
    EXPECT_EQ(record.m_serialNumber, read.m_serialNumber);
    EXPECT_EQ(record.m_version, read.m_version);
    EXPECT_EQ(record.m_serverType, read.m_serverType);

    ServerTableRecord onlyName;
    onlyName.m_computerName = L"second";
    log.Clear();
    ASSERT_TRUE(m_provider->AddServer(&onlyName));
    EXPECT_EQ(2, onlyName.m_serverId);
    EXPECT_EQ(std::vector<std::string>{"COMPNAME"}, WrittenColumns(log, "SERVER"));
    ASSERT_TRUE(m_provider->GetServerRecord(2, &read));
    EXPECT_EQ(-1, read.m_state);
    EXPECT_EQ(-1, read.m_serverType);
    EXPECT_EQ(L"", read.m_loginPassword);
    EXPECT_EQ(2, m_provider->GetRecordCount());
}

TEST_F(ServerProviderTest, UpdatesAndRefusals)
{
    const int id = Add(L"printhost", 5);
    ServerTableRecord nothing;
    EXPECT_FALSE(m_provider->UpdateServerRecord(id, nothing));
    EXPECT_FALSE(m_provider->UpdateServerRecord(-1, FullServer(L"x", 1)));
    ServerTableRecord change;
    change.m_version = L"3.2";
    EXPECT_TRUE(m_provider->UpdateServerRecord(id, change));
    EXPECT_TRUE(m_provider->UpdateServerState(id, 7));
    EXPECT_FALSE(m_provider->UpdateServerState(-1, 7));
    ServerTableRecord read;
    ASSERT_TRUE(m_provider->GetServerRecord(id, &read));
    EXPECT_EQ(L"3.2", read.m_version);
    EXPECT_EQ(7, read.m_state);
    EXPECT_EQ(L"printhost", read.m_computerName);
    EXPECT_FALSE(m_provider->GetServerRecord(-1, &read));
    EXPECT_FALSE(m_provider->GetServerRecord(99, &read));

    std::wstring user = L"u", password = L"p";
    EXPECT_FALSE(m_provider->GetLoginInfo(-1, user, password));
    EXPECT_EQ(L"u", user);
    EXPECT_EQ(L"p", password);
    EXPECT_TRUE(m_provider->GetLoginInfo(99, user, password));
    EXPECT_EQ(L"p", password);
}

TEST_F(ServerProviderTest, FindsServersByNameAndTypeFromTheLastRow)
{
    const int first = Add(L"host", 5);
    const int second = Add(L"host", 5);
    const int other = Add(L"host", 6);
    ASSERT_TRUE(Sql("INSERT INTO SERVER (SERVERID, COMPNAME) VALUES (50, 'host')"));
    struct Case
    {
        const wchar_t* name;
        int type;
        int id;
    };
    const Case cases[] = {{L"host", 5, second}, {L"host", 6, other}, {L"HOST", 5, -1}, {L"host", 7, -1}, {L"", -1, -1}};
    for (const Case& c : cases)
    {
        int id = 42;
        EXPECT_EQ(c.id, m_provider->IsServerAndServerTypeExists(c.name, c.type, id)) << c.name << c.type;
        EXPECT_EQ(c.id, id);
    }
    std::vector<ServerTableRecord> servers;
    EXPECT_TRUE(m_provider->GetServerRecords(servers));
    ASSERT_EQ(4u, servers.size());
    EXPECT_EQ((std::vector<int>{50, other, second, first}),
              (std::vector<int>{servers[0].m_serverId, servers[1].m_serverId, servers[2].m_serverId,
                                servers[3].m_serverId}));
}

TEST_F(ServerProviderTest, DeleteServerIsRefusedWhileADeviceNamesIt)
{
    const int id = Add(L"host", 5);
    CDeviceDataProvider devices(m_interface.get());
    DeviceTableRecord device;
    device.m_deviceId = L"dev";
    device.m_serverId = id;
    ASSERT_TRUE(devices.AddDevice(&device));
    CLogCapture log;
    EXPECT_FALSE(m_provider->DeleteServer(id));
    EXPECT_TRUE(log.Contains(
        L"Inside CServerDataProvider::DeleteServer() Voilation of foreign Key, Device present for the serverid"));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM SERVER"));
    ASSERT_TRUE(devices.DeleteDevice(L"dev"));
    EXPECT_TRUE(m_provider->DeleteServer(id));
    EXPECT_FALSE(m_provider->DeleteServer(-1));
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM SERVER"));
}

TEST_F(ServerProviderTest, LoginPasswordsAreNeverStoredOrLoggedInClear)
{
    const std::wstring password = L"pa'ss\u00e9 w\u00f6rd";
    CLogCapture log;
    const int id = Add(L"host", 5);
    ServerTableRecord change;
    change.m_loginPassword = L"second secret";
    ASSERT_TRUE(m_provider->UpdateServerRecord(Add(L"other", 5), change));

    const std::string stored = Value("SELECT LOGINPWD FROM SERVER WHERE SERVERID = " + std::to_string(id));
    EXPECT_TRUE(CPasswordCipher::IsSealed(stored)) << stored;
    EXPECT_EQ(std::string::npos, stored.find("pa'ss"));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM SERVER WHERE LOGINPWD LIKE 'enc:v1:%' AND SERVERID = 2"));

    std::wstring user, read;
    ASSERT_TRUE(m_provider->GetLoginInfo(id, user, read));
    EXPECT_EQ(L"operator", user);
    EXPECT_TRUE(read == password);

    for (const std::wstring& line : log.Messages())
    {
        EXPECT_EQ(std::wstring::npos, line.find(L"pa'ss")) << std::string(line.begin(), line.end());
        EXPECT_EQ(std::wstring::npos, line.find(L"second secret"));
        EXPECT_EQ(std::wstring::npos, line.find(L"enc:v1:"));
    }

    struct stat info;
    ASSERT_EQ(0, stat(m_keyFile.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);

    // Another provider with the same key file reads it; with another key
    // the password stays closed.
    CServerDataProvider again(m_interface.get(), m_keyFile);
    read.clear();
    ASSERT_TRUE(again.GetLoginInfo(id, user, read));
    EXPECT_TRUE(read == password);
    CServerDataProvider otherKey(m_interface.get(), m_keyFile + ".other");
    read = L"unchanged";
    EXPECT_FALSE(otherKey.GetLoginInfo(id, user, read));
    EXPECT_EQ(L"unchanged", read);
    ServerTableRecord record;
    ASSERT_TRUE(otherKey.GetServerRecord(id, &record));
    EXPECT_EQ(L"", record.m_loginPassword);
    EXPECT_TRUE(log.Contains(L"cannot be opened"));
    std::remove((m_keyFile + ".other").c_str());
}

TEST_F(ServerProviderTest, AClearPasswordOfAnOlderDatabaseIsStillRead)
{
    ASSERT_TRUE(Sql("INSERT INTO SERVER (SERVERID, LOGINSERNAME, LOGINPWD) VALUES (3, 'admin', 'plain old')"));
    std::wstring user, password;
    ASSERT_TRUE(m_provider->GetLoginInfo(3, user, password));
    EXPECT_EQ(L"admin", user);
    EXPECT_EQ(L"plain old", password);
    ServerTableRecord record;
    ASSERT_TRUE(m_provider->GetServerRecord(3, &record));
    EXPECT_EQ(L"plain old", record.m_loginPassword);
}
