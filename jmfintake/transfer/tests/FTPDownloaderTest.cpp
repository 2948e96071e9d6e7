#include "FTPDownloader.h"

#include "DownloadFolder.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"

namespace
{
class FTPDownloaderTest : public DownloadFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root() / "one" / "two");
        std::ofstream(Root() / "top.jdf") << "<JDF ID=\"top\"/>";
        std::ofstream(Root() / "one" / "two" / "deep file.pdf") << "%PDF-1.4";
        s_server = new CLoopbackFtpServer(Root().string());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        fs::remove_all(Root());
    }
    void SetUp() override
    {
        DownloadFolderTest::SetUp();
        ASSERT_NE(s_server->Port(), 0) << "the loopback FTP server did not start";
    }

    // One served folder per test process, as CTest runs tests side by side.
    static fs::path Root() { return fs::path(TEST_WORK_DIR) / ("ftp-root-" + std::to_string(getpid())); }
    static std::wstring Url(const std::string& userInfo, const std::string& path)
    {
        const std::string url = s_server->Url(userInfo, path);
        return std::wstring(url.begin(), url.end());
    }

    static CLoopbackFtpServer* s_server;
};

CLoopbackFtpServer* FTPDownloaderTest::s_server = nullptr;
} // namespace

TEST_F(FTPDownloaderTest, FetchesWithEachKindOfLogin)
{
    const struct
    {
        std::string userInfo;
        std::string path;
        std::wstring name;
        std::string content;
    } cases[] = {
        {"", "/top.jdf", L"top.jdf", "<JDF ID=\"top\"/>"},
        {"alice:secret", "/one/two/deep%20file.pdf", L"deep file.pdf", "%PDF-1.4"},
        {"bob", "/top.jdf", L"top.jdf", "<JDF ID=\"top\"/>"},
    };
    for (const auto& c : cases)
    {
        FTPDownloader downloader;
        std::wstring localPath;
        ASSERT_EQ(downloader.DownLoad(Url(c.userInfo, c.path), L"", localPath), 0) << c.userInfo;
        EXPECT_EQ(localPath, JdfFolderText() + c.name);
        EXPECT_EQ(Contents(localPath), c.content);
    }
}

TEST_F(FTPDownloaderTest, MissingFilesAndRefusedLoginsFailWithoutShowingThePassword)
{
    CLogCapture log(0);
    const struct
    {
        std::string userInfo;
        std::string path;
        int expected; // 0: any failure
    } cases[] = {
        {"", "/absent.jdf", TRANSFER_BAD_URL},
        {"", "", TRANSFER_BAD_URL},
        {"", "/one/..", TRANSFER_BAD_URL},
        {"alice:wrong", "/top.jdf", 0},
        {"", "/nowhere/top.jdf", 0},
    };
    for (const auto& c : cases)
    {
        FTPDownloader downloader;
        std::wstring localPath;
        const int result = downloader.DownLoad(Url(c.userInfo, c.path), L"", localPath);
        EXPECT_NE(result, 0) << c.userInfo << c.path;
        if (c.expected)
        {
            EXPECT_EQ(result, c.expected) << c.path;
        }
    }
    FTPDownloader closed;
    std::wstring localPath;
    EXPECT_NE(closed.DownLoad(L"ftp://alice:secret@127.0.0.1:1/top.jdf", L"", localPath), 0);
    EXPECT_FALSE(log.Contains(L"secret"));
    EXPECT_FALSE(log.Contains(L"wrong"));
    EXPECT_TRUE(DownloadedFiles().empty());
}
