/*
 * Runs both download calls against a loopback HTTP server and checks the return code, the bytes on
 * disk, the request target and the reported progress. Each test works in a folder named after
 * itself.
 */
#include "SoapBridge.h"

#include "LoopbackHttpFileServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
class SoapBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier run left, so FilesInFolder counts only this test's files.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }

    std::string SoapUrl(const std::string& path) const
    {
        return "soap://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }

    static std::string Contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    size_t FilesInFolder() const { return std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()); }

    CLoopbackHttpFileServer m_server;
    fs::path m_folder = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

// context carries the test's vector through the plain C callback.
void RecordProgress(void* context, int percent) { static_cast<std::vector<int>*>(context)->push_back(percent); }
} // namespace

TEST_F(SoapBridgeTest, FetchesTheRemotePathIntoTheLocalFile)
{
    m_server.Add("/store/job%201.jdf", "<JDF/>");
    fs::path target = m_folder / "job.jdf";
    // The request path comes from the third argument; the url supplies only host and port. The
    // space must reach the server escaped.
    EXPECT_EQ(DownloadFile(SoapUrl("/store/job 1.jdf").c_str(), target.wstring().c_str(), L"store/job 1.jdf"), 0);
    EXPECT_EQ(Contents(target), "<JDF/>");
    EXPECT_EQ(m_server.Targets().back(), "/store/job%201.jdf");
}

TEST_F(SoapBridgeTest, IntoAFolderUsesTheRemoteBaseNameAndReportsProgressUpTo100)
{
    // Larger than the 64 KiB receive buffer, so the body takes several reads and progress can pass
    // through values between 0 and 100.
    std::string body(300000, 'x');
    m_server.Add("/a/content.pdf", body);
    std::vector<int> progress;
    std::wstring folder = m_folder.wstring() + L"/";
    ASSERT_EQ(DownloadFile2(SoapUrl("/a/content.pdf").c_str(), folder.c_str(), L"a/content.pdf", &progress,
                            RecordProgress),
              0);
    EXPECT_EQ(Contents(m_folder / "content.pdf"), body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(SoapBridgeTest, FailuresLeaveNoFileBehind)
{
    // The cases in turn: a body cut short, status 404, a port without a server, a url without
    // "//", a line break in the remote path, a missing local folder, and ".." as base name for a
    // folder target.
    m_server.Add("/cut.pdf", "part of it", 200, true);
    m_server.Add("/gone.pdf", "not found page", 404);
    const std::wstring target = (m_folder / "out.pdf").wstring();
    struct SCase
    {
        std::string url;
        std::wstring remote;
        std::wstring local;
    } cases[] = {
        {SoapUrl("/cut.pdf"), L"cut.pdf", target},
        {SoapUrl("/gone.pdf"), L"gone.pdf", target},
        {"soap://127.0.0.1:1/x.pdf", L"x.pdf", target},
        {"soap:no-host", L"x.pdf", target},
        {SoapUrl("/x\r\nInjected: 1"), L"x\r\nInjected: 1", target},
        {SoapUrl("/cut.pdf"), L"cut.pdf", (m_folder / "missing" / "out.pdf").wstring()},
        {SoapUrl("/.."), L"..", m_folder.wstring() + L"/"},
    };
    // The folder is not cleared between cases, so a file left by one also fails those after it.
    for (const SCase& c : cases)
    {
        EXPECT_NE(DownloadFile(c.url.c_str(), c.local.c_str(), c.remote.c_str()), 0) << c.url;
        EXPECT_EQ(FilesInFolder(), 0u) << c.url;
    }
}
