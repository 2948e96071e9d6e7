#include "FTPDownloader.h"

#include "DownloadFolder.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"
#include "ScratchFolder.h"
#include "TransferStop.h"

#include <wx/socket.h>

#include <chrono>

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

namespace
{
// One misbehaving server per case, serving a folder of the case's own.
class FTPDownloaderFaultTest : public DownloadFolderTest
{
protected:
    static constexpr const char* CONTENT = "<JDF ID=\"served whole or not at all\"/>";

    void Serve(const std::string& fault)
    {
        m_served = std::make_unique<CScratchFolder>();
        std::ofstream(m_served->Path() / "job.jdf") << CONTENT;
        m_server = std::make_unique<CLoopbackFtpServer>(m_served->Path().string(), fault);
        ASSERT_NE(m_server->Port(), 0) << "the loopback FTP server did not start";
    }
    int Fetch()
    {
        const std::string url = m_server->Url("alice:secret", "/job.jdf");
        FTPDownloader downloader;
        std::wstring localPath;
        return downloader.DownLoad(std::wstring(url.begin(), url.end()), L"", localPath);
    }
    // The server says where it began to hang.
    bool Stalled() const { return fs::exists(m_served->Path() / ".stalled"); }

    std::unique_ptr<CScratchFolder> m_served;
    std::unique_ptr<CLoopbackFtpServer> m_server;
};
} // namespace

TEST_F(FTPDownloaderFaultTest, BrokenAndSilentServersFailWithinTheSocketTimeOutAndLeaveNoFile)
{
    ConfigStore::SetIntAttribute("Socket/Timeout", 1);
    for (const std::string fault : {"silent-after-USER", "silent-after-PASS", "silent-after-PASV", "silent-after-RETR",
                                    "stalled-in-file", "stalled-in-listing", "endless-listing", "cut-file",
                                    "refuse-pasv"})
    {
        Serve(fault);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(Fetch(), TRANSFER_OK) << fault;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << fault;
        EXPECT_TRUE(DownloadedFiles().empty()) << fault;
    }
    ConfigStore::SetIntAttribute("Socket/Timeout", 10);
}

TEST_F(FTPDownloaderFaultTest, AStopEndsAWaitForAReplyOrForTheRestOfTheFile)
{
    ConfigStore::SetIntAttribute("Socket/Timeout", 30);
    ASSERT_TRUE(wxSocketBase::Initialize());
    for (const std::string fault : {"silent-after-RETR", "stalled-in-file", "stalled-in-listing"})
    {
        Serve(fault);
        ExpectAStopEnds([&] { return Fetch(); }, [&] { return Stalled(); }, fault);
        CTransferStop::Allow();
    }
    wxSocketBase::Shutdown();
    ConfigStore::SetIntAttribute("Socket/Timeout", 10);
}
