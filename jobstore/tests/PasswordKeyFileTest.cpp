#include "ConfigStore.h"
#include "DatabaseSettings.h"
#include "FsyncRecorder.h"
#include "LogCapture.h"
#include "PasswordCipher.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// A configuration folder and two working folders inside a scratch folder
// of the test's own; the working folder is restored at the end.
class PasswordKeyFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_started = fs::current_path();
        m_scratch = m_folder.Path();
        ASSERT_FALSE(m_scratch.empty());
        for (const char* folder : {"conf", "work1", "work2"})
            fs::create_directory(m_scratch / folder);
        std::ofstream(m_scratch / "conf" / "configuration.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<Log>\n\t\t<Level type=\"int\">3</Level>\n"
            << "\t</Log>\n</ticket>\n";
    }

    void TearDown() override
    {
        ConfigStore::UnInitialize();
        fs::current_path(m_started);
    }

    CScratchFolder m_folder;
    fs::path m_started;
    fs::path m_scratch;
};

TEST_F(PasswordKeyFileTest, SealedFromOneWorkingFolderOpensFromAnother)
{
    // Opened by a relative name, as the connector does in its own folder.
    fs::current_path(m_scratch / "conf");
    ASSERT_TRUE(ConfigStore::Initialize(L"configuration.xml"));
    const fs::path key = m_scratch / "conf" / "jobstore.key";
    EXPECT_EQ(ReadDatabaseSettings().keyFile, key.string());

    fs::current_path(m_scratch / "work1");
    std::string sealed;
    ASSERT_TRUE(CPasswordCipher(ReadDatabaseSettings().keyFile).Seal("secret", sealed));
    fs::current_path(m_scratch / "work2");
    std::string opened;
    ASSERT_TRUE(CPasswordCipher(ReadDatabaseSettings().keyFile).Open(sealed, opened));
    EXPECT_EQ(opened, "secret");
    EXPECT_TRUE(fs::exists(key));
    EXPECT_FALSE(fs::exists(m_scratch / "work1" / "jobstore.key"));
    EXPECT_FALSE(fs::exists(m_scratch / "work2" / "jobstore.key"));

    // Without its key file a sealed password stays closed, and no new key
    // is made that would seal others differently.
    fs::remove(key);
    CLogCapture log(0);
    opened = "unchanged";
    EXPECT_FALSE(CPasswordCipher(ReadDatabaseSettings().keyFile).Open(sealed, opened));
    EXPECT_EQ(opened, "unchanged");
    EXPECT_FALSE(fs::exists(key));
    EXPECT_TRUE(log.Contains(L"the key file " + key.wstring() + L" is missing"));
}

TEST_F(PasswordKeyFileTest, AnEmptyKeyFileLeftByACrashIsReplacedByAKeyWhenSealingAndItsNameIsFlushed)
{
    const fs::path key = m_scratch / "work1" / "jobstore.key";
    std::ofstream(key.string()).flush();
    std::string sealed;
    TakeFsyncedPaths();
    ASSERT_TRUE(CPasswordCipher(key.string()).Seal("secret", sealed));
    const std::vector<std::string> flushed = TakeFsyncedPaths();
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), fs::canonical(key.parent_path()).string()), 1)
        << "the key's name is on disk before a password sealed with it can be stored";
    std::string opened;
    ASSERT_TRUE(CPasswordCipher(key.string()).Open(sealed, opened));
    EXPECT_EQ(opened, "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()), 1)
        << "only the key file, no temporary one";
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PasswordKeyFileTest, AnAbsoluteKeyFileStaysWhereItIsNamed)
{
    const fs::path key = m_scratch / "work1" / "named.key";
    std::ofstream(m_scratch / "conf" / "configuration.xml", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<DB>\n\t\t<KeyFile type=\"string\">"
        << key.string() << "</KeyFile>\n\t</DB>\n</ticket>\n";
    ASSERT_TRUE(ConfigStore::Initialize((m_scratch / "conf" / "configuration.xml").wstring()));
    EXPECT_EQ(ReadDatabaseSettings().keyFile, key.string());
}
} // namespace
