#include "ConfigStore.h"
#include "NetTestHelpers.h"
#include "ScriptedSocket.h"
#include "TestMessage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class HttpLimitsSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path folder = std::filesystem::path(TEST_WORK_DIR) / "limits";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(ConfigStore::Initialize((folder / "configuration.xml").wstring()));
    }
    void TearDown() override { ConfigStore::UnInitialize(); }
};

} // namespace

TEST_F(HttpLimitsSettings, BoundsComeFromTheConfigurationWithDefaultsForTheRest)
{
    ConfigStore::SetIntAttribute("Http/MaxHeaderLines", 3);
    ConfigStore::SetIntAttribute("Http/MaxChunkSize", 0);
    ConfigStore::SetIntAttribute("Http/MaxInflatedSize", -4);
    ConfigStore::SetIntAttribute("Socket/HeaderTimeout", 7);

    SHttpLimits limits = SHttpLimits::FromSettings();
    const SHttpLimits defaults;
    EXPECT_EQ(limits.m_nHeaderTimeoutSeconds, 7);
    ConfigStore::SetIntAttribute("Socket/HeaderTimeout", 0);
    EXPECT_EQ(SHttpLimits::FromSettings().m_nHeaderTimeoutSeconds, defaults.m_nHeaderTimeoutSeconds);
    EXPECT_EQ(limits.m_nMaxHeaderLines, 3u);
    EXPECT_EQ(limits.m_nMaxChunkSize, defaults.m_nMaxChunkSize);
    EXPECT_EQ(limits.m_nMaxInflatedSize, defaults.m_nMaxInflatedSize);
    EXPECT_EQ(limits.m_nMaxHeaderLineLength, defaults.m_nMaxHeaderLineLength);
    EXPECT_EQ(limits.m_nMaxTextBodySize, defaults.m_nMaxTextBodySize);

    CTestMessage message(new CScriptedSocket("POST /x HTTP/1.1\r\na: 1\r\nb: 2\r\nc: 3\r\n\r\n"));
    EXPECT_EQ(CodeOf(message.ReadHeaders()), NET_INVALID_HEADER);
    EXPECT_EQ(message.LastErrorCode(), NET_INVALID_HEADER);
}
