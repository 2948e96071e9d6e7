#include "HTTPDownloader.h"

#include "DownloadFolder.h"
#include "LogCapture.h"
#include "LoopbackHttpFileServer.h"
#include "TransferStop.h"

#include <wx/protocol/protocol.h>
#include <wx/socket.h>
#include <wx/thread.h>

#include <chrono>

namespace
{
class HTTPDownloaderTest : public DownloadFolderTest
{
protected:
    int Fetch(const std::string& path, std::wstring& localPath, const std::wstring& folder = L"")
    {
        HTTPDownloader downloader;
        return downloader.DownLoad(StringUrl(path), folder, localPath);
    }
    std::wstring StringUrl(const std::string& path) const
    {
        const std::string url = m_server.Url(path);
        return std::wstring(url.begin(), url.end());
    }

    CLoopbackHttpFileServer m_server;
};
} // namespace

TEST_F(HTTPDownloaderTest, AThreeLetterExtensionNamesTheFileInTheJdfFolder)
{
    m_server.Add("/jobs/job.jdf", "<JDF/>");
    std::wstring localPath;
    ASSERT_EQ(Fetch("/jobs/job.jdf", localPath), 0);
    EXPECT_EQ(localPath, JdfFolderText() + L"job.jdf");
    EXPECT_EQ(Contents(localPath), "<JDF/>");
    EXPECT_EQ(fs::status(localPath).permissions(), fs::perms(0640)) << "readable by the connector's group only";
    EXPECT_EQ(m_server.Targets().back(), "/jobs/job.jdf");
}

TEST_F(HTTPDownloaderTest, OtherNamesGetTheTimeAndThreadName)
{
    m_server.Add("/jobs/job.json", "{}");
    m_server.Add("/get?id=7", "<JDF/>");
    for (const char* path : {"/jobs/job.json", "/get?id=7"})
    {
        std::wstring localPath;
        ASSERT_EQ(Fetch(path, localPath), 0) << path;
        const std::wstring name = fs::path(localPath).filename().wstring();
        const std::wstring thread = std::to_wstring(static_cast<int32_t>(wxThread::GetCurrentId()));
        EXPECT_EQ(name.substr(name.find(L'_') + 1), thread) << path;
        EXPECT_EQ(fs::path(localPath).parent_path(), JdfFolder()) << path;
        EXPECT_TRUE(fs::exists(localPath)) << path;
    }
    EXPECT_EQ(m_server.Targets().back(), "/get?id=7");
}

TEST_F(HTTPDownloaderTest, SpacesAreRequestedEscapedAndAGivenNameIsDecoded)
{
    m_server.Add("/my%20jobs/a%20b.jdf", "<JDF/>");
    std::wstring localPath = L"my%20job.jdf";
    const fs::path folder = WorkFolder() / "download" / "JDF" / "other";
    fs::create_directories(folder);
    HTTPDownloader downloader;
    ASSERT_EQ(downloader.DownLoad(StringUrl("/my jobs/a b.jdf"), folder.wstring() + L"/", localPath), 0);
    EXPECT_EQ(localPath, folder.wstring() + L"/my job.jdf");
    EXPECT_EQ(Contents(localPath), "<JDF/>");
    EXPECT_EQ(m_server.Targets().back(), "/my%20jobs/a%20b.jdf");
}

TEST_F(HTTPDownloaderTest, HostileNamesStayInsideTheFolder)
{
    m_server.Add("/x/..%2F..%2Fevil.jdf", "1");
    m_server.Add("/x/plain.jdf", "2");
    std::wstring fromUrl;
    ASSERT_EQ(Fetch("/x/..%2F..%2Fevil.jdf", fromUrl), 0);
    EXPECT_EQ(fromUrl, JdfFolderText() + L"evil.jdf");
    std::wstring fromTicket = L"../../../ticket.jdf";
    ASSERT_EQ(Fetch("/x/plain.jdf", fromTicket), 0);
    EXPECT_EQ(fromTicket, JdfFolderText() + L"ticket.jdf");
    for (const fs::path& file : DownloadedFiles())
        EXPECT_EQ(file.parent_path(), JdfFolder()) << file;
}

TEST_F(HTTPDownloaderTest, FailuresAreReportedAndLeaveNoFile)
{
    m_server.Add("/cut.jdf", "<JDF", 200, true);
    m_server.Add("/moved.jdf", "see elsewhere", 302);
    const struct
    {
        std::string path;
        std::wstring folder;
    } cases[] = {
        {"/missing.jdf", L""},
        {"/cut.jdf", L""},
        {"/moved.jdf", L""},
        {"/cut.jdf", (WorkFolder() / "no-such-folder").wstring() + L"/"},
    };
    for (const auto& c : cases)
    {
        std::wstring localPath;
        EXPECT_NE(Fetch(c.path, localPath, c.folder), 0) << c.path;
    }
    m_server.Add("/ok.jdf", "<JDF/>");
    std::wstring localPath;
    EXPECT_EQ(Fetch("/ok.jdf", localPath, (WorkFolder() / "no-such-folder").wstring() + L"/"), TRANSFER_TARGET_FAILED);
    EXPECT_TRUE(DownloadedFiles().empty());
}

TEST_F(HTTPDownloaderTest, ABodyWithoutALengthEndsWhereItsConnectionIsClosedButFailsWhereItIsReset)
{
    const std::string body(300000, 'x');
    m_server.AddMisbehaving("/closed.jdf", CLoopbackHttpFileServer::UNTIL_CLOSE, body);
    m_server.AddMisbehaving("/reset.jdf", CLoopbackHttpFileServer::RESET_AFTER_BODY, body);
    std::wstring localPath;
    ASSERT_EQ(Fetch("/closed.jdf", localPath), TRANSFER_OK);
    EXPECT_EQ(Contents(localPath), body);
    std::wstring resetPath;
    EXPECT_NE(Fetch("/reset.jdf", resetPath), TRANSFER_OK);
    EXPECT_EQ(DownloadedFiles().size(), 1u) << "a reset body leaves no file";
}

TEST_F(HTTPDownloaderTest, RefusedUrlsAndClosedPortsFailWithoutShowingCredentials)
{
    CLogCapture log(0);
    HTTPDownloader downloader;
    std::wstring localPath;
    EXPECT_EQ(downloader.DownLoad(L"", L"", localPath), TRANSFER_BAD_URL);
    EXPECT_EQ(downloader.DownLoad(L"https://127.0.0.1/a.jdf", L"", localPath), TRANSFER_BAD_URL);
    EXPECT_NE(downloader.DownLoad(L"http://alice:secret@127.0.0.1:1/a.jdf", L"", localPath), 0);
    EXPECT_FALSE(log.Contains(L"secret"));
    EXPECT_TRUE(DownloadedFiles().empty());
}

TEST_F(HTTPDownloaderTest, SilentEndlessCutAndOversizedSourcesFailWithinTheirBounds)
{
    ConfigStore::SetIntAttribute("Socket/Timeout", 1);
    ConfigStore::SetIntAttribute("Download/MaxBytes", 100000);
    m_server.AddMisbehaving("/silent.jdf", CLoopbackHttpFileServer::SILENT);
    m_server.AddMisbehaving("/endless.jdf", CLoopbackHttpFileServer::ENDLESS);
    m_server.AddMisbehaving("/cut-head.jdf", CLoopbackHttpFileServer::CUT_IN_HEAD);
    m_server.AddMisbehaving("/stalled.jdf", CLoopbackHttpFileServer::STALLED_IN_BODY);
    m_server.Add("/large.jdf", std::string(100001, 'x'));
    m_server.Add("/fits.jdf", std::string(100000, 'x'));
    const struct
    {
        const char* path;
        int result; // -1: any failure
    } cases[] = {
        {"/silent.jdf", -1},
        {"/endless.jdf", TRANSFER_TOO_LARGE},
        {"/cut-head.jdf", wxPROTO_NETERR},
        {"/stalled.jdf", -1},
        {"/large.jdf", TRANSFER_TOO_LARGE},
        {"/fits.jdf", TRANSFER_OK},
    };
    for (const auto& c : cases)
    {
        std::wstring localPath;
        const auto start = std::chrono::steady_clock::now();
        const int result = Fetch(c.path, localPath);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.result < 0)
            EXPECT_NE(result, TRANSFER_OK) << c.path;
        else
            EXPECT_EQ(result, c.result) << c.path;
        EXPECT_LT(took, std::chrono::seconds(4)) << c.path << ": tried more than once or waited past the time-out";
    }
    EXPECT_EQ(m_server.Targets(),
              (std::vector<std::string>{"/silent.jdf", "/endless.jdf", "/cut-head.jdf", "/stalled.jdf", "/large.jdf",
                                        "/fits.jdf"}));
    EXPECT_EQ(DownloadedFiles().size(), 1u);
    ConfigStore::SetIntAttribute("Socket/Timeout", 10);
    ConfigStore::SetIntAttribute("Download/MaxBytes", 0);
}

TEST_F(HTTPDownloaderTest, AStopEndsADownloadAtOnceAndNoneBeginsWhileItLasts)
{
    ConfigStore::SetIntAttribute("Socket/Timeout", 30);
    m_server.AddMisbehaving("/silent.jdf", CLoopbackHttpFileServer::SILENT);
    m_server.AddMisbehaving("/stalled.jdf", CLoopbackHttpFileServer::STALLED_IN_BODY);
    // Downloads on a thread of their own, as the connector's tasks run them.
    ASSERT_TRUE(wxSocketBase::Initialize());
    std::wstring localPath;
    // Waiting for an answer that never comes, and for the rest of a body
    // (its partial file is there).
    for (const SStalledTarget& target : {SStalledTarget{"/silent.jdf", false}, SStalledTarget{"/stalled.jdf", true}})
    {
        const char* path = target.path;
        const size_t requests = m_server.Targets().size() + 1;
        ExpectAStopEnds(
            [&] {
                std::wstring fetched;
                return Fetch(path, fetched);
            },
            [&] { return m_server.Targets().size() == requests && DownloadedFiles().empty() != target.bodyBegun; }, path);

        EXPECT_EQ(Fetch(path, localPath), TRANSFER_STOPPED);
        EXPECT_EQ(m_server.Targets().size(), requests) << "no request while the connector stops";
        CTransferStop::Allow();
    }
    m_server.Add("/fits.jdf", "fits");
    EXPECT_EQ(Fetch("/fits.jdf", localPath), TRANSFER_OK);
    wxSocketBase::Shutdown();
    ConfigStore::SetIntAttribute("Socket/Timeout", 10);
}
