/*
 * Checks how text is cut into path tokens and which folders the store's path getters make on disk.
 * The token table needs no store, while the fixture tests work in a folder of their own: they set
 * a path setting, call its getter and then look at the disk. The log path is kept once it has been
 * read, so the test that sets it relies on no earlier read in the same process.
 */
#include "ConfigTestFolder.h"

namespace
{
TEST(TokenizeTest, SplitsOnDelimitersAsFolderPathsNeed)
{
    // A leading delimiter gives an empty token, a run inside the text counts as one and a trailing
    // one adds nothing, so "/srv/a//b/" gives "", "srv", "a" and "b".
    const struct
    {
        std::wstring text;
        std::vector<std::wstring> tokens;
    } cases[] = {
        {L"/srv/a//b/", {L"", L"srv", L"a", L"b"}},
        {L"a/b", {L"a", L"b"}},
        {L"", {L""}},
        {L"//", {L""}},
        {L"name", {L"name"}},
    };
    for (const auto& c : cases)
    {
        // Starting with a token in the vector shows that Tokenize appends and leaves earlier
        // content alone.
        std::vector<std::wstring> tokens{L"kept"};
        Tokenize(c.text, tokens, GetSeperator());
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(ConfigStoreFixture, CreateSubDirectoryMakesTheChainWithMode0755)
{
    // With a usual mask of 022 a folder asked for with 0777 would show 0755 too, so the mask is
    // cleared while the folders are made. It belongs to the whole process and is put back before
    // the checks.
    const mode_t previous = umask(0);
    const fs::path deep = m_folder / "a" / "b" / "c";
    CreateSubDirectory(deep.wstring());
    umask(previous);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(ModeOf(m_folder / "a"), 0755u);
    EXPECT_EQ(ModeOf(deep), 0755u);
}

TEST_F(ConfigStoreFixture, MissingLogFolderAndItsJmfFoldersAreCreatedOnFirstUse)
{
    Open();
    const fs::path logs = m_folder / "var" / "log";
    ConfigStore::SetStringAttribute("LogPath/Path", logs.wstring());
    // Storing the path makes nothing on disk; the first getter call does.
    EXPECT_FALSE(fs::exists(logs));

    EXPECT_EQ(ConfigStore::GetJMFReceivedPath(), logs.wstring() + L"/JMFReceived/");
    EXPECT_TRUE(fs::is_directory(logs / "JMFReceived"));
    EXPECT_EQ(ConfigStore::GetJMFResponsePath(), logs.wstring() + L"/JMFResponse/");
    EXPECT_TRUE(fs::is_directory(logs / "JMFResponse"));

    // Cached for the life of the process.
    ConfigStore::SetStringAttribute("LogPath/Path", L"/elsewhere");
    EXPECT_EQ(ConfigStore::GetLogPath(), logs.wstring());
    EXPECT_EQ(ConfigStore::GetJMFReceivedPath(), logs.wstring() + L"/JMFReceived/");
}

TEST_F(ConfigStoreFixture, DownloadFoldersAreCreatedAndTheUploadFolderIsNot)
{
    Open();
    const fs::path download = m_folder / "download";
    const fs::path upload = m_folder / "upload";
    ConfigStore::SetStringAttribute("DownloadPath/Path", download.wstring());
    ConfigStore::SetStringAttribute("FileUploadPath/Path", upload.wstring());

    EXPECT_EQ(ConfigStore::GetJDFDownloadPath(), download.wstring() + L"/JDF/");
    EXPECT_TRUE(fs::is_directory(download / "JDF"));
    EXPECT_EQ(ConfigStore::GetFileUploadPath(), upload.wstring());
    EXPECT_FALSE(fs::exists(upload));

    EXPECT_TRUE(ConfigStore::SetFileUploadPath(L"/srv/other"));
    EXPECT_EQ(ConfigStore::GetFileUploadPath(), L"/srv/other") << "its setter replaces the cache";
}
} // namespace
