/*
 * Checks the process-wide registry of data providers against a live test server, along with the
 * database settings it starts from. Fixture tests reset the tables, move into the work folder,
 * create the SQL interface and only then ask for the registry, because its providers work through
 * that interface. The configuration test leaves out the explicit interface, so the settings it
 * wrote to disk are the ones put to use. Several tests keep provider pointers across an outage or
 * compare registry pointers, so the order of creating, stopping and deleting matters in each of
 * them.
 */
#include "JobStoreTestDatabase.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

// The registry builds the process-wide SQL interface: each test runs in a
// process of its own, with the interface pointed at the test server.
class DataAccessProviderTest : public ::testing::Test
{
protected:
    // A failed assertion in here keeps the test body from running, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_NE(0, TestDatabase::Port());
        ASSERT_TRUE(TestDatabase::ResetTables());
        // The folder must exist before chdir, which fails on a missing one.
        std::filesystem::create_directories(TEST_WORK_DIR);
        ASSERT_EQ(0, chdir(TEST_WORK_DIR)); // "./QueryURL" and the key file land here
        // The relative path resolves in the work folder only after the chdir. A sender file left
        // by an earlier test would otherwise be loaded as existing records; removing a file that
        // is not there is no error.
        std::filesystem::remove("QueryURL");
    }

    // Runs also when an assertion ended the test early.
    void TearDown() override { CDataAccessProvider::DeleteInstance(); }
};

TEST_F(DataAccessProviderTest, HandsOutOneRegistryWithSixProviders)
{
    CMysqlDatabaseInterface::CreateInstance(TestDatabaseSettings());
    CDataAccessProvider* registry = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, CDataAccessProvider::GetInstance());
    // The six getters return unrelated pointer types, so each is cast to const void* to fit into
    // one initializer list.
    for (const void* provider :
         {static_cast<const void*>(registry->GetTicketDataProvider()), static_cast<const void*>(registry->GetDeviceDataProvider()),
          static_cast<const void*>(registry->GetStatusSubDataProvider()), static_cast<const void*>(registry->GetContentDataProvider()),
          static_cast<const void*>(registry->GetServerDataProvider()), static_cast<const void*>(registry->GetJobSenderDataProvider())})
        EXPECT_NE(nullptr, provider);
    ITicketDataProvider* tickets = registry->GetTicketDataProvider();
    EXPECT_EQ(tickets, CDataAccessProvider::GetInstance()->GetTicketDataProvider());

    // AddTicket fills in m_queueEntryId, which is the key for reading the ticket back after the
    // registry was rebuilt.
    TicketTableRecord record;
    record.m_jobId = L"job";
    ASSERT_TRUE(tickets->AddTicket(&record));
    CJobSenderData sender(L"Q1", L"http://front/signals");
    registry->GetJobSenderDataProvider()->AddRecord(sender);

    // Deleting the registry clears it: the next call builds a new one that
    // reads the same database and sender file.
    delete registry;
    // The address of the new registry proves nothing, as the allocator may hand out the old one
    // again. What counts is that the ticket and the sender stored before the deletion are found.
    CDataAccessProvider* fresh = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, fresh);
    TicketTableRecord read;
    EXPECT_TRUE(fresh->GetTicketDataProvider()->GetTicketRecord(record.m_queueEntryId, &read));
    EXPECT_EQ(L"job", read.m_jobId);
    CJobSenderData found;
    EXPECT_TRUE(fresh->GetJobSenderDataProvider()->GetRecord(L"http://front/signals", found));
    EXPECT_EQ(L"Q1", found.m_queryId);
}

TEST_F(DataAccessProviderTest, ThreadsAskingFirstAllGetTheOneRegistry)
{
    // Created before any thread starts, so the threads race for the registry alone.
    CMysqlDatabaseInterface::CreateInstance(TestDatabaseSettings());
    // Sized in advance and never resized: each thread writes only its own element, which needs no
    // lock.
    std::vector<CDataAccessProvider*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CDataAccessProvider::GetInstance(); });
    // The joins must come before seen is read, since they make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    // Equal pointers collapse in a set, so eight times the same registry leaves one element; a
    // second registry would leave two.
    EXPECT_EQ(std::set<CDataAccessProvider*>(seen.begin(), seen.end()),
              std::set<CDataAccessProvider*>{CDataAccessProvider::GetInstance()});
}

TEST_F(DataAccessProviderTest, ProvidersBuiltWhileTheServerIsDownWorkOnceItIsBack)
{
    // Stopped before the interface is created, so the interface, the registry and its providers
    // all come into being without a reachable server.
    ASSERT_TRUE(TestDatabase::Stop());
    CMysqlDatabaseInterface::CreateInstance(TestDatabaseSettings());
    CDataAccessProvider* registry = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, registry);
    ITicketDataProvider* tickets = registry->GetTicketDataProvider();
    IDeviceDataProvider* devices = registry->GetDeviceDataProvider();

    TicketTableRecord record;
    record.m_jobId = L"job";
    // The failed add leaves the queue entry id empty, and the same record can be added again
    // below.
    EXPECT_FALSE(tickets->AddTicket(&record));
    EXPECT_EQ(L"", record.m_queueEntryId);
    TicketTableRecord read;
    EXPECT_FALSE(tickets->GetTicketRecord(L"1", &read));
    DeviceTableRecord device;
    device.m_deviceId = L"dev";
    EXPECT_FALSE(devices->AddDevice(&device));
    std::wstring jdf;
    EXPECT_FALSE(tickets->GetJDF(L"1", jdf));

    ASSERT_TRUE(TestDatabase::Start());
    // These are the pointers obtained during the outage; callers need not fetch their providers
    // again.
    EXPECT_TRUE(tickets->AddTicket(&record));
    EXPECT_TRUE(devices->AddDevice(&device));
    EXPECT_TRUE(tickets->GetTicketRecord(record.m_queueEntryId, &read));
    EXPECT_EQ(L"job", read.m_jobId);
    // Exactly one id: the tables were reset and the add that failed during the outage left no row
    // behind.
    EXPECT_EQ(std::list<std::wstring>{L"dev"}, devices->GetAllDeviceIds());
}

// The way the connector starts: the settings come from configuration.xml.
TEST_F(DataAccessProviderTest, ReadsItsSettingsFromTheConfiguration)
{
    {
        // The inner scope closes the stream, so the whole file is on disk before ConfigStore reads
        // it.
        std::ofstream file("configuration.xml");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<DB>\n"
             << "\t\t<IP type=\"string\">" << TestDatabase::Host() << "</IP>\n"
             << "\t\t<User type=\"string\">" << TestDatabase::User() << "</User>\n"
             << "\t\t<Password type=\"string\">" << TestDatabase::Password() << "</Password>\n"
             << "\t\t<KeyFile type=\"string\">configured.key</KeyFile>\n"
             << "\t</DB>\n\t<NewID>\n\t\t<Pattern type=\"int\">1</Pattern>\n\t</NewID>\n</ticket>\n";
    }
    // Removed first, so that finding the file at the end shows it was made in this run under the
    // configured name.
    std::filesystem::remove("configured.key");
    ASSERT_TRUE(ConfigStore::Initialize(L""));
    const SDatabaseSettings settings = ReadDatabaseSettings();
    EXPECT_EQ(TestDatabase::Host(), settings.host);
    // Follows from the Pattern value 1 under NewID in the file above.
    EXPECT_TRUE(settings.gapFilling);

    // Gap filling: the lowest free id.
    ASSERT_TRUE(TestDatabase::RunSql("INSERT INTO SERVER (SERVERID) VALUES (2); UPDATE MAXID SET SERVER = 2"));
    // With id 2 taken and the counter at 2, id 1 is the lowest free one, so the new server gets 1
    // rather than a number above the counter.
    ServerTableRecord server;
    server.m_computerName = L"host";
    server.m_loginPassword = L"secret";
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetServerDataProvider()->AddServer(&server));
    EXPECT_EQ(1, server.m_serverId);
    EXPECT_TRUE(std::filesystem::exists("configured.key"));
    ConfigStore::UnInitialize();
}

// Runs outside the fixture: no server is needed, the working folder is the one the process started
// in, and no ConfigStore::Initialize came before.
TEST(DatabaseSettings, DefaultsWithoutAConfiguration)
{
    const SDatabaseSettings settings = ReadDatabaseSettings();
    EXPECT_EQ("", settings.host);
    EXPECT_EQ("quzbe47", settings.user);
    EXPECT_EQ("quzbe47", settings.password);
    EXPECT_FALSE(settings.gapFilling);
    EXPECT_EQ((std::filesystem::current_path() / "jobstore.key").string(), settings.keyFile)
        << "beside configuration.xml, in the working folder by default";
}
