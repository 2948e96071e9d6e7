#include "HotFolderDownloader.h"
#include "SOAPDownloader.h"

#include "DownloadFolder.h"
#include "LogCapture.h"
#include "LoopbackHttpFileServer.h"

#include <sys/stat.h>

namespace
{
class HotFolderDownloaderTest : public DownloadFolderTest
{
protected:
    void SetUp() override
    {
        DownloadFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        fs::remove_all(Source());
        fs::create_directories(Source());
        std::ofstream(Source() / "hot job.jdf") << "<JDF/>";
        ConfigStore::SetStringAttribute("Content/LocalSourceRoots", Source().wstring());
    }
    void TearDown() override { ConfigStore::SetStringAttribute("Content/LocalSourceRoots", L""); }
    static fs::path Source() { return WorkFolder() / "source"; }
};

class SOAPDownloaderTest : public DownloadFolderTest
{
protected:
    std::wstring SoapUrl(const std::string& path) const
    {
        const std::string url = "soap://127.0.0.1:" + std::to_string(m_server.Port()) + path;
        return std::wstring(url.begin(), url.end());
    }
    CLoopbackHttpFileServer m_server;
};

void RecordProgress(void* context, int percent) { static_cast<std::vector<int>*>(context)->push_back(percent); }
} // namespace

TEST_F(HotFolderDownloaderTest, CopiesPathsAndFileUrlsIntoTheFolder)
{
    const std::wstring source = Source().wstring();
    for (const std::wstring& url :
         {source + L"/hot%20job.jdf", source + L"/hot job.jdf", L"file://" + source + L"/hot%20job.jdf",
          L"FILE://" + source + L"/hot job.jdf", L"file:" + source + L"/hot%20job.jdf",
          L"file://localhost" + source + L"/hot%20job.jdf"})
    {
        std::unique_ptr<FileDownLoader> downloader = Downloader(url);
        ASSERT_NE(downloader, nullptr);
        std::wstring localPath;
        ASSERT_EQ(downloader->DownLoad(url, L"", localPath), 0) << url;
        EXPECT_EQ(localPath, JdfFolderText() + L"hot job.jdf");
        EXPECT_EQ(Contents(localPath), "<JDF/>");
    }
}

TEST_F(HotFolderDownloaderTest, OnlyRegularFilesBelowTheLocalSourceFoldersAreRead)
{
    const fs::path outside = WorkFolder() / "private";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.jdf") << "<JDF Secret=\"1\"/>";
    fs::create_directory_symlink(outside, Source() / "linked");
    fs::create_symlink(outside / "secret.jdf", Source() / "link.jdf");
    ASSERT_EQ(0, ::mkfifo((Source() / "pipe.jdf").c_str(), 0600));
    const std::wstring source = Source().wstring();
    const std::wstring refused[] = {
        (outside / "secret.jdf").wstring(),
        source + L"/../private/secret.jdf",
        L"file://" + source + L"/%2E%2E/private/secret.jdf",
        L"file://" + source + L"/..%2Fprivate%2Fsecret.jdf",
        source + L"/linked/secret.jdf",
        source + L"/link.jdf",
        source + L"/pipe.jdf",
        L"/etc/passwd",
        L"file:///proc/self/environ",
        L"file://otherhost" + source + L"/hot%20job.jdf",
        L"file:" + source + L"/hot%20job.jdf%00.pdf",
    };
    for (const std::wstring& url : refused)
    {
        CLogCapture log(0);
        HotFolderDownloader downloader;
        std::wstring localPath;
        EXPECT_NE(downloader.DownLoad(url, L"", localPath), 0) << url;
        EXPECT_FALSE(log.Messages().empty()) << url << ": refused without a level-0 line";
    }
    EXPECT_TRUE(fs::is_empty(JdfFolder()));

    // Without the setting, the download and cache folders are the roots.
    ConfigStore::SetStringAttribute("Content/LocalSourceRoots", L"");
    HotFolderDownloader downloader;
    std::wstring localPath;
    EXPECT_NE(downloader.DownLoad(source + L"/hot job.jdf", L"", localPath), 0);
    const fs::path inbox = WorkFolder() / "download" / "inbox";
    fs::create_directories(inbox);
    std::ofstream(inbox / "ready.jdf") << "<JDF/>";
    ASSERT_EQ(downloader.DownLoad((inbox / "ready.jdf").wstring(), L"", localPath), 0);
    EXPECT_EQ(Contents(localPath), "<JDF/>");
    EXPECT_EQ(fs::status(localPath).permissions(), fs::perms(0640));
}

TEST_F(HotFolderDownloaderTest, MissingSourcesFoldersAndOtherSchemesAreRefused)
{
    HotFolderDownloader downloader;
    for (const std::wstring& url : {Source().wstring() + L"/absent.jdf", Source().wstring(),
                                    std::wstring(L"https://127.0.0.1/") + Source().wstring() + L"/hot job.jdf",
                                    std::wstring()})
    {
        std::wstring localPath;
        EXPECT_NE(downloader.DownLoad(url, L"", localPath), 0) << url;
    }
    std::wstring localPath;
    EXPECT_EQ(downloader.DownLoad(L"https://127.0.0.1/x.jdf", L"", localPath), TRANSFER_BAD_URL);
    EXPECT_NE(downloader.DownLoad(Source().wstring() + L"/hot job.jdf", (WorkFolder() / "none").wstring() + L"/",
                                  localPath),
              0);
    EXPECT_TRUE(DownloadedFiles().empty());
}

TEST_F(SOAPDownloaderTest, FetchesThroughTheSoapClient)
{
    m_server.Add("/store/a.pdf", "%PDF");
    std::unique_ptr<FileDownLoader> downloader = Downloader(SoapUrl("/store/a.pdf"));
    ASSERT_NE(downloader, nullptr);
    std::wstring localPath;
    ASSERT_EQ(downloader->DownLoad(SoapUrl("/store/a.pdf"), L"", localPath), 0);
    EXPECT_EQ(localPath, JdfFolderText() + L"a.pdf");
    EXPECT_EQ(Contents(localPath), "%PDF");

    std::wstring given = L"../named.pdf";
    ASSERT_EQ(downloader->DownLoad(SoapUrl("/store/a.pdf"), L"", given), 0);
    EXPECT_EQ(given, JdfFolderText() + L"named.pdf");
}

TEST_F(SOAPDownloaderTest, WithProgressTheFileLandsUnderItsNameAndLocalPathTellsWhere)
{
    m_server.Add("/store/b.pdf", std::string(200000, 'b'));
    SOAPDownloader downloader;
    std::vector<int> progress;
    std::wstring localPath = L"wished.pdf";
    ASSERT_EQ(downloader.DownLoad2(SoapUrl("/store/b.pdf"), JdfFolderText(), localPath, &progress, RecordProgress), 0);
    EXPECT_EQ(localPath, JdfFolderText() + L"wished.pdf");
    EXPECT_EQ(Contents(localPath), std::string(200000, 'b'));
    EXPECT_FALSE(fs::exists(JdfFolder() / "b.pdf"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    localPath.clear();
    ASSERT_EQ(downloader.DownLoad2(SoapUrl("/store/b.pdf"), JdfFolderText(), localPath, nullptr, nullptr), 0);
    EXPECT_EQ(localPath, JdfFolderText() + L"b.pdf");
    EXPECT_EQ(Contents(localPath), std::string(200000, 'b'));
}

TEST_F(SOAPDownloaderTest, FailuresGiveTheirCodes)
{
    SOAPDownloader downloader;
    std::wstring localPath;
    EXPECT_EQ(downloader.DownLoad(L"soap://127.0.0.1", L"", localPath), TRANSFER_BAD_URL);
    EXPECT_TRUE(m_server.Targets().empty()) << "no call for a URL without a path";
    EXPECT_EQ(downloader.DownLoad(SoapUrl("/store/missing.pdf"), L"", localPath), TRANSFER_SOAP_FAILED);
    EXPECT_EQ(downloader.DownLoad2(SoapUrl("/store/missing.pdf"), JdfFolderText(), localPath, nullptr, nullptr),
              TRANSFER_SOAP_FAILED);
    EXPECT_TRUE(DownloadedFiles().empty());
}

TEST_F(SOAPDownloaderTest, BrokenAnswersFailAndLeaveNoFile)
{
    m_server.Add("/store/error.pdf", "<Fault/>", 500);
    m_server.Add("/store/moved.pdf", "", 302);
    m_server.Add("/store/short.pdf", "%PDF part", 200, true);
    m_server.AddMisbehaving("/store/cut-head.pdf", CLoopbackHttpFileServer::CUT_IN_HEAD);
    SOAPDownloader downloader;
    for (const char* path : {"/store/error.pdf", "/store/moved.pdf", "/store/short.pdf", "/store/cut-head.pdf"})
    {
        std::wstring localPath;
        EXPECT_EQ(downloader.DownLoad(SoapUrl(path), L"", localPath), TRANSFER_SOAP_FAILED) << path;
        localPath.clear();
        EXPECT_EQ(downloader.DownLoad2(SoapUrl(path), JdfFolderText(), localPath, nullptr, nullptr),
                  TRANSFER_SOAP_FAILED)
            << path;
    }
    EXPECT_TRUE(DownloadedFiles().empty());
}

TEST_F(SOAPDownloaderTest, AFileLargerThanADownloadMayBringIsRefused)
{
    ConfigStore::SetIntAttribute("Download/MaxBytes", 100000);
    m_server.Add("/store/large.pdf", std::string(100001, 'x'));
    m_server.Add("/store/fits.pdf", std::string(100000, 'x'));
    SOAPDownloader downloader;
    std::wstring localPath;
    EXPECT_EQ(downloader.DownLoad(SoapUrl("/store/large.pdf"), L"", localPath), TRANSFER_TOO_LARGE);
    localPath.clear();
    EXPECT_EQ(downloader.DownLoad2(SoapUrl("/store/large.pdf"), JdfFolderText(), localPath, nullptr, nullptr),
              TRANSFER_TOO_LARGE);
    EXPECT_TRUE(DownloadedFiles().empty());
    localPath.clear();
    EXPECT_EQ(downloader.DownLoad2(SoapUrl("/store/fits.pdf"), JdfFolderText(), localPath, nullptr, nullptr),
              TRANSFER_OK);
    EXPECT_EQ(DownloadedFiles().size(), 1u);
    ConfigStore::SetIntAttribute("Download/MaxBytes", 0);
}

TEST_F(SOAPDownloaderTest, AStopEndsADownloadAtOnceAndNoneBeginsWhileItLasts)
{
    m_server.AddMisbehaving("/store/silent.pdf", CLoopbackHttpFileServer::SILENT);
    m_server.AddMisbehaving("/store/stalled.pdf", CLoopbackHttpFileServer::STALLED_IN_BODY);
    // Waiting for an answer that never comes, and for the rest of a body
    // (its partial file is there).
    for (const SStalledTarget& target :
         {SStalledTarget{"/store/silent.pdf", false}, SStalledTarget{"/store/stalled.pdf", true}})
    {
        const char* path = target.path;
        const size_t requests = m_server.Targets().size() + 1;
        ExpectAStopEnds(
            [&] {
                SOAPDownloader downloader;
                std::wstring localPath;
                return downloader.DownLoad2(SoapUrl(path), JdfFolderText(), localPath, nullptr, nullptr);
            },
            [&] { return m_server.Targets().size() == requests && DownloadedFiles().empty() != target.bodyBegun; }, path);

        SOAPDownloader downloader;
        std::wstring localPath;
        EXPECT_EQ(downloader.DownLoad(SoapUrl(path), L"", localPath), TRANSFER_STOPPED) << path;
        EXPECT_EQ(m_server.Targets().size(), requests) << "no request while the connector stops";
        CTransferStop::Allow();
    }
    m_server.Add("/store/fits.pdf", "fits");
    SOAPDownloader downloader;
    std::wstring localPath;
    EXPECT_EQ(downloader.DownLoad(SoapUrl("/store/fits.pdf"), L"", localPath), TRANSFER_OK);
}
