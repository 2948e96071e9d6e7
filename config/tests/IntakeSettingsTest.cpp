/*
 * Checks the getters that do more than hand back a stored value: they replace or limit numbers out
 * of range, cut one text into a list, and treat an empty text as missing. Values come from a small
 * file written before the store opens or from setters while it is open, and are read back at once
 * without a flush. The table tests close the store after each row, so that the next row's file is
 * loaded afresh.
 */
#include "ConfigTestFolder.h"

#include <climits>

namespace
{
// Truncates first, so nothing from an earlier row is left in the file.
void WriteFile(const fs::path& path, const std::string& body)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n" << body << "</ticket>\n";
}

TEST_F(ConfigStoreFixture, BoundsTakeTheirDefaultUnlessAbove0)
{
    WriteFile(File(), "<Socket><Timeout type=\"int\">0</Timeout><HeaderTimeout type=\"int\">-3</HeaderTimeout></Socket>\n"
                      "<Http><MaxTextBodySize type=\"int\">1024</MaxTextBodySize></Http>\n"
                      "<Download><MaxBytes type=\"int64\">5000000000</MaxBytes></Download>\n"
                      "<Corba><CallTimeoutMs type=\"int\">0</CallTimeoutMs>"
                      "<StartTimeoutMs type=\"int\">-1</StartTimeoutMs></Corba>\n");
    Open();
    EXPECT_EQ(ConfigStore::GetSocketTimeout(), 10);
    EXPECT_EQ(ConfigStore::GetHeaderTimeout(), 30);
    EXPECT_EQ(ConfigStore::GetCorbaCallTimeoutMs(), 10000) << "0 would leave printer calls unbounded";
    EXPECT_EQ(ConfigStore::GetCorbaStartTimeoutMs(), 10000);
    EXPECT_EQ(ConfigStore::GetMaxTextBodySize(), 1024);
    EXPECT_EQ(ConfigStore::GetDownloadMaxBytes(), 5000000000LL) << "beyond 32 bits";
    // The key was loaded as an int64 and is now set as an int; the getter has to read both.
    ConfigStore::SetIntAttribute("Download/MaxBytes", 1000);
    EXPECT_EQ(ConfigStore::GetDownloadMaxBytes(), 1000);
    ConfigStore::SetIntAttribute("Download/MaxBytes", 0);
    // 2LL << 30 is 2147483648, one more than a 32-bit int can hold, hence the LL.
    EXPECT_EQ(ConfigStore::GetDownloadMaxBytes(), 2LL << 30);
    ConfigStore::SetIntAttribute("Socket/HeaderTimeout", 2);
    EXPECT_EQ(ConfigStore::GetHeaderTimeout(), 2);
    ConfigStore::SetIntAttribute("Corba/CallTimeoutMs", 250);
    EXPECT_EQ(ConfigStore::GetCorbaCallTimeoutMs(), 250);
}

// Texts as an operator writes them: the value the getter gives for each.
TEST_F(ConfigStoreFixture, ControllerPausesFitAWaitAndOddTextTakesTheDefault)
{
    struct SCase
    {
        const char* text;
        int closeCheck;
        int firstRetry;
        int giveUp;
    };
    // Digits are read up to the first character that does not fit: "1e3" gives 1, and "0x10" gives
    // 0 and so the default. Blanks around a number do no harm. A number too large for int becomes
    // 2147483647 and does not wrap round or fall back to the default.
    const SCase cases[] = {
        {"5", 5, 5, 5},
        {"0", 10, 30, 86400},
        {"-7", 10, 30, 86400},
        {"later", 10, 30, 86400},
        {"0x10", 10, 30, 86400},
        {" 12 ", 12, 12, 12},
        {"1e3", 1, 1, 1},
        {"2147483", 2147483, 2147483, 2147483},
        {"2147484", 2147483, 2147484, 2147484},
        {"99999999999", 2147483, 2147483647, 2147483647},
    };
    for (const SCase& c : cases)
    {
        WriteFile(File(), std::string("<Controller><CloseCheckSeconds type=\"int\">") + c.text +
                              "</CloseCheckSeconds><ReturnRetryFirstSeconds type=\"int\">" + c.text +
                              "</ReturnRetryFirstSeconds><ReturnRetryGiveUpSeconds type=\"int\">" + c.text +
                              "</ReturnRetryGiveUpSeconds></Controller>\n");
        Open();
        EXPECT_EQ(ConfigStore::GetCloseCheckSeconds(), c.closeCheck) << c.text;
        EXPECT_EQ(ConfigStore::GetReturnRetryFirstSeconds(), c.firstRetry) << c.text;
        EXPECT_EQ(ConfigStore::GetReturnRetryGiveUpSeconds(), c.giveUp) << c.text;
        // The close check has a lower cap than the other two, because its value must still fit an
        // int in milliseconds: 2147483 * 1000 = 2147483000 fits below 2147483647, while 2147484 *
        // 1000 does not. The LL keeps the product itself from overflowing here.
        EXPECT_GT(ConfigStore::GetCloseCheckSeconds() * 1000LL, 0) << c.text;
        EXPECT_LE(ConfigStore::GetCloseCheckSeconds() * 1000LL, INT_MAX) << c.text;
        ConfigStore::UnInitialize();
    }
}

TEST_F(ConfigStoreFixture, LogLevelBelow0StillWritesErrors)
{
    // A text without digits reads as 0 and not as the default 2 that a missing level gets. Values
    // below 0 are raised to 0, down to the smallest int.
    const std::pair<const char*, int> cases[] = {{"5", 5}, {"0", 0}, {"-1", 0}, {"-2147483648", 0}, {"quiet", 0}};
    for (const auto& c : cases)
    {
        WriteFile(File(), std::string("<Log><Level type=\"int\">") + c.first + "</Level></Log>\n");
        Open();
        EXPECT_EQ(ConfigStore::GetLogLevel(), c.second) << c.first;
        ConfigStore::UnInitialize();
    }
}

TEST_F(ConfigStoreFixture, LocalSourceRootsAreAListOrTheDownloadAndCacheFolders)
{
    Open();
    // The download folder is kept for the life of the process once read.
    std::vector<std::wstring> expected;
    // An earlier test in the same process may have filled the kept download folder, so the
    // expected list is built from the getter. An empty folder adds no entry.
    if (!ConfigStore::GetFileDownloadPath().empty())
        expected.push_back(ConfigStore::GetFileDownloadPath());
    EXPECT_EQ(ConfigStore::GetLocalSourceRoots(), expected);
    ConfigStore::SetStringAttribute("Listener/FileCacheFolder", L"/srv/cache");
    expected.push_back(L"/srv/cache");
    EXPECT_EQ(ConfigStore::GetLocalSourceRoots(), expected);
    // A list that is set replaces both fallback folders. It is split at semicolons only, so the
    // blank in "hot folder" stays, the empty part between two semicolons is dropped and the
    // trailing slash is kept.
    ConfigStore::SetStringAttribute("Content/LocalSourceRoots", L"/mnt/hot folder;;/srv/in/");
    EXPECT_EQ(ConfigStore::GetLocalSourceRoots(), (std::vector<std::wstring>{L"/mnt/hot folder", L"/srv/in/"}));
}

TEST_F(ConfigStoreFixture, HostSettingsAreListsOrTheirDefaultsAndEmptyCountsAsMissing)
{
    WriteFile(File(), "<PrintServer><LoginUser type=\"string\"></LoginUser></PrintServer>\n");
    Open();
    EXPECT_EQ(ConfigStore::GetPrintServerLoginUser(), L"quzbe47");
    EXPECT_EQ(ConfigStore::GetPrintServerLoginPassword(), L"quzbe47");
    // The order counts, as comparing vectors also compares positions: eth1 comes before eth0.
    EXPECT_EQ(ConfigStore::GetHostAddressInterfaces(), (std::vector<std::string>{"eth1", "eth0"}));
    EXPECT_EQ(ConfigStore::GetHostHardwareInterface(), "eth0");
    ConfigStore::SetStringAttribute("PrintServer/LoginPassword", L"p w");
    // This list is split at blanks and tabs, unlike the source roots, and the outer blanks give no
    // empty names.
    ConfigStore::SetStringAttribute("Host/AddressInterfaces", L"  enp3s0\twlan0  ");
    ConfigStore::SetStringAttribute("Host/HardwareInterface", L"enp3s0");
    EXPECT_EQ(ConfigStore::GetPrintServerLoginPassword(), L"p w");
    EXPECT_EQ(ConfigStore::GetHostAddressInterfaces(), (std::vector<std::string>{"enp3s0", "wlan0"}));
    EXPECT_EQ(ConfigStore::GetHostHardwareInterface(), "enp3s0");
}
} // namespace
