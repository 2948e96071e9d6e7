#include "ConfigTestFolder.h"

#include <functional>
#include <sys/stat.h>

namespace
{
std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n" + body + "</ticket>\n";
}

TEST_F(ConfigStoreFixture, EverySettingHasItsDefaultWithoutAFile)
{
    Open();
    const struct
    {
        const char* name;
        std::function<int()> get;
        int expected;
    } numbers[] = {
        {"ListenPort", ConfigStore::GetListenPort, 8010},
        {"SocketTimeout", ConfigStore::GetSocketTimeout, 10},
        {"HeaderTimeout", ConfigStore::GetHeaderTimeout, 30},
        {"MaxTextBodySize", ConfigStore::GetMaxTextBodySize, 256 << 20},
        {"ClientInterfacePort", ConfigStore::GetClientInterfacePort, 8022},
        {"SleepTimeBetweenSocketReads", ConfigStore::GetSleepTimeBetweenSocketReads, 1},
        {"ThreadPoolMin", ConfigStore::GetThreadPoolMin, 5},
        {"ThreadPoolMax", ConfigStore::GetThreadPoolMax, 100},
        {"HTTPDownloadType", ConfigStore::GetHTTPDownloadType, 0},
        {"Language", ConfigStore::GetLanguage, 1033},
        {"LogLevel", ConfigStore::GetLogLevel, 2},
        {"LoggingJDFRequired", ConfigStore::LoggingJDFRequired, 0},
        {"TimedStatusInterval", ConfigStore::TimedStatusInterval, 10},
        {"LoggingJMFRequired", ConfigStore::LoggingJMFRequired, 0},
        {"LoggingSignalsRequired", ConfigStore::LoggingSignalsRequired, 0},
        {"ProgressPercentMaxCount", ConfigStore::GetProgressPercentMaxCount, 5},
        {"ProxyPort", ConfigStore::GetProxyPort, 0},
        {"ProxyAuthenticationFlag", [] { return int(ConfigStore::GetProxyAuthenticationFlag()); }, 0},
        {"IDPattern", [] { return int(ConfigStore::GetIDPattern()); }, 0},
        {"AllowDuplicateJobs", [] { return int(ConfigStore::AllowDuplicateJobs()); }, 0},
        {"NextActionCode", [] { return ConfigStore::GetNextActionCode(7); }, -1},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(n.get(), n.expected) << n.name;

    const std::function<std::wstring()> texts[] = {
        ConfigStore::GetPniUrl,          ConfigStore::GetProxyName,          ConfigStore::GetProxyURL,
        ConfigStore::GetPniCertificatePath, ConfigStore::GetCACertificatePath, ConfigStore::GetClientCertPath,
        ConfigStore::GetClientKeyPath,   ConfigStore::GetDBIPAddr,           ConfigStore::GetClientInterfacePath,
        ConfigStore::GetCacheFolderPath, ConfigStore::GetAgentName,          ConfigStore::GetAgentVersion,
        ConfigStore::GetAgentSenderID,   ConfigStore::GetIntegrationVersionMin,
        ConfigStore::GetIntegrationVersionMax, ConfigStore::GetFileUploadPath,
    };
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        EXPECT_EQ(texts[i](), L"") << i;
    EXPECT_EQ(ConfigStore::GetFTPDefaultPassword(), L"tolvexirb");
    EXPECT_FALSE(ConfigStore::Flush(false));
    EXPECT_FALSE(fs::exists(File())) << "reading defaults writes nothing";
}

TEST_F(ConfigStoreFixture, StoredValuesReadBackWithTheirConversions)
{
    OpenOnCopyOf("stored-configuration.xml");
    EXPECT_EQ(ConfigStore::GetListenPort(), 9000);
    EXPECT_FALSE(ConfigStore::AllowDuplicateJobs()) << "a flag is on only for 1";
    EXPECT_TRUE(ConfigStore::GetIDPattern());
    EXPECT_EQ(ConfigStore::LoggingJMFRequired(), 2) << "a level flag comes back unchanged";
    EXPECT_EQ(ConfigStore::LoggingSignalsRequired(), -1);
    EXPECT_EQ(ConfigStore::GetLogLevel(), 3) << "a stored 2.5 rounds";
    EXPECT_EQ(ConfigStore::GetSleepTimeBetweenSocketReads(), 1) << "a text where a number belongs gives the default";
    EXPECT_EQ(ConfigStore::GetThreadPoolMax(), 100) << "an array is no single value";
    EXPECT_EQ(ConfigStore::GetProxyPort(), 3128);
    EXPECT_EQ(ConfigStore::GetProxyURL(), L"http://proxy.example:3128");
    EXPECT_EQ(ConfigStore::GetAgentVersion(), L"");
    EXPECT_EQ(ConfigStore::GetAgentName(), std::wstring(L"caf") + static_cast<wchar_t>(0xFFFFFFC3) +
                                               static_cast<wchar_t>(0xFFFFFFA9))
        << "bytes are widened one by one, as signed characters";
    EXPECT_EQ(ConfigStore::GetLongAttribute(L"Proxy/Port", 5), 3128L);
    EXPECT_EQ(ConfigStore::GetLongAttribute(L"Missing/Key", 5000000000L), static_cast<long>(static_cast<int>(5000000000L)))
        << "a default beyond 32 bits does not survive";
    EXPECT_TRUE(ConfigStore::GetBoolAttribute(L"Allow/Duplicate")) << "the generic flag is on for any non-zero";
    EXPECT_FALSE(ConfigStore::GetBoolAttribute(L"Missing/Key"));

    // Wide text goes back byte for byte.
    EXPECT_TRUE(ConfigStore::SetStringAttribute(L"Agent/Version", ConfigStore::GetAgentName()));
    ConfigStore::Flush(false);
    EXPECT_NE(Read(File()).find("<Version type=\"string\">caf\\xC3\\xA9</Version>"), std::string::npos);
}

TEST_F(ConfigStoreFixture, SetAgentSenderIDAndFlushWriteExactlyTheExpectedFile)
{
    Open();
    EXPECT_TRUE(ConfigStore::SetAgentSenderID());
    EXPECT_EQ(ConfigStore::GetAgentSenderID(), L"DOR Urezizezo");
    ConfigStore::Flush(false);
    EXPECT_EQ(Read(File()), Read(fs::path(TEST_DATA_DIR) / "sender-id-expected.xml"));

    // Nothing changed: nothing is written (a write would replace the file).
    struct stat before;
    ASSERT_EQ(stat(File().c_str(), &before), 0);
    EXPECT_FALSE(ConfigStore::Flush(false));
    struct stat after;
    ASSERT_EQ(stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ConfigStoreFixture, OutsideEditIsPickedUpByTheNextFlush)
{
    Open();
    ConfigStore::SetIntAttribute("Listener/Port", 8011);
    ConfigStore::Flush(false);
    EXPECT_FALSE(ConfigStore::Flush(false));

    EditOutside(Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t</Listener>\n"));
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
    EXPECT_FALSE(ConfigStore::Flush(false)) << "one reload per edit";

    // With a change pending, the store's values win over the edit.
    ConfigStore::SetLogLevel(4);
    EditOutside(Xml("\t<Listener>\n\t\t<Port type=\"int\">9200</Port>\n\t</Listener>\n"));
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
    EXPECT_EQ(ConfigStore::GetLogLevel(), 4);
    EXPECT_NE(Read(File()).find("<Port type=\"int\">9100</Port>"), std::string::npos);

    // An emptied file never triggers a reload.
    std::ofstream(File(), std::ios::trunc).close();
    fs::last_write_time(File(), fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
}

TEST_F(ConfigStoreFixture, FailedSaveKeepsTheChangesForTheNextFlush)
{
    Open();
    fs::create_directories(m_folder / "configuration.xml.tmp");
    ConfigStore::SetLogLevel(5);
    ConfigStore::Flush(false);
    EXPECT_FALSE(fs::exists(File()));
    fs::remove(m_folder / "configuration.xml.tmp");
    ConfigStore::Flush(false);
    EXPECT_NE(Read(File()).find("<Level type=\"int\">5</Level>"), std::string::npos);
}

TEST_F(ConfigStoreFixture, ClosedStoreGivesDefaultsAndRefusesChanges)
{
    Open();
    ConfigStore::SetIntAttribute("Listener/Port", 9000);
    EXPECT_TRUE(ConfigStore::UnInitialize());
    EXPECT_NE(Read(File()).find("9000"), std::string::npos) << "closing writes unsaved changes";
    EXPECT_EQ(ConfigStore::GetConfigInstance(false), nullptr);
    EXPECT_EQ(ConfigStore::GetListenPort(), 8010);
    EXPECT_FALSE(ConfigStore::SetIntAttribute("Listener/Port", 1));
    EXPECT_FALSE(ConfigStore::SetAgentSenderID());
    EXPECT_FALSE(ConfigStore::Flush(true));
}
} // namespace
