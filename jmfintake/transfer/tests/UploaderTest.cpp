#include "FTPUploader.h"
#include "FileUploader.h"
#include "HTTPUploader.h"
#include "HotFolderUploader.h"

#include "DownloadFolder.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"
#include "RecordingServer.h"
#include "ScratchFolder.h"
#include "TestCertificates.h"
#include "TlsEchoServer.h"

#include <sys/stat.h>

namespace
{
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Uploads go to the download folder of the test configuration, which is
// also the upload folder while "FileUploadPath/Path" is not set.
class UploadFolderTest : public DownloadFolderTest
{
protected:
    static fs::path UploadFolder() { return JdfFolder().parent_path(); }
    static std::unique_ptr<FileUploader> Uploader(SCHEME_TYPE type)
    {
        return std::unique_ptr<FileUploader>(ContentUploaderFactory::CreateUploader(type));
    }
    // Every file below folder, for checking that a failure left nothing.
    static std::vector<fs::path> FilesBelow(const fs::path& folder)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_symlink() || !entry.is_directory())
                files.push_back(entry.path());
        return files;
    }
};
} // namespace

TEST_F(UploadFolderTest, FactoryMakesFtpAndHotFolderUploadersOnly)
{
    EXPECT_NE(dynamic_cast<FTPUploader*>(Uploader(SCHEME_FTP).get()), nullptr);
    EXPECT_NE(dynamic_cast<HotFolderUploader*>(Uploader(SCHEME_FILE).get()), nullptr);
    for (SCHEME_TYPE type : {SCHEME_NONE, SCHEME_HTTP, SCHEME_SOAP, static_cast<SCHEME_TYPE>(5)})
        EXPECT_EQ(Uploader(type), nullptr) << type;
    EXPECT_EQ(Uploader(SCHEME_FILE)->UploadFolder(), UploadFolder().wstring());
}

TEST_F(UploadFolderTest, HotFolderWritesUtf8TextInsideTheUploadFolderReplacingAnOldFile)
{
    fs::create_directories(UploadFolder() / "hot in");
    std::ofstream(UploadFolder() / "hot in" / "job.jdf") << "old and longer content";
    const std::wstring folder = UploadFolder().wstring();
    const struct
    {
        std::wstring url;
        fs::path written;
    } cases[] = {
        {folder + L"/hot in/job.jdf", UploadFolder() / "hot in" / "job.jdf"},
        {L"file://" + folder + L"/hot%20in/url.jdf", UploadFolder() / "hot in" / "url.jdf"},
        {L"FILE://" + folder + L"/top.jdf", UploadFolder() / "top.jdf"},
        {L"file:" + folder + L"/short.jdf", UploadFolder() / "short.jdf"},
        {L"file://localhost" + folder + L"/local.jdf", UploadFolder() / "local.jdf"},
        {folder + L"/hot%20in/../spaced.jdf", UploadFolder() / "spaced.jdf"},
        {folder + L"/caf\u00e9 \u20ac.jdf", UploadFolder() / "caf\xC3\xA9 \xE2\x82\xAC.jdf"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(Uploader(SCHEME_FILE)->UpLoad(c.url, L"<JDF DescriptiveName=\"\u20ac\"/>"), 0) << c.url;
        EXPECT_EQ(Contents(c.written), "<JDF DescriptiveName=\"\xE2\x82\xAC\"/>") << c.url;
    }
    EXPECT_EQ(FilesBelow(UploadFolder()).size(), std::size(cases)) << "no temporary file stays";
}

TEST_F(UploadFolderTest, HotFolderRefusesEveryPlaceOutsideTheUploadFolder)
{
    const fs::path outside = WorkFolder() / "outside";
    fs::create_directories(outside);
    fs::create_directories(UploadFolder() / "a folder.jdf");
    fs::create_symlink(outside, UploadFolder() / "link");
    const std::wstring folder = UploadFolder().wstring();
    CLogCapture log(0);
    const struct
    {
        std::wstring url;
        int expected;
    } cases[] = {
        {L"", TRANSFER_BAD_URL},
        {(outside / "job.jdf").wstring(), TRANSFER_BAD_URL},
        {folder + L"/../outside/job.jdf", TRANSFER_BAD_URL},
        {L"file://" + folder + L"/..%2Foutside/job.jdf", TRANSFER_BAD_URL},
        {folder + L"/link/job.jdf", TRANSFER_BAD_URL},
        {folder + L"/missing/job.jdf", TRANSFER_BAD_URL},
        {folder + L"/a folder.jdf", TRANSFER_BAD_URL},
        {folder + L"/", TRANSFER_BAD_URL},
        {L"https://" + folder + L"/job.jdf", TRANSFER_BAD_URL},
        {L"job.jdf", TRANSFER_BAD_URL},
        {L"file://otherhost" + folder + L"/job.jdf", TRANSFER_BAD_URL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Uploader(SCHEME_FILE)->UpLoad(c.url, L"<JDF/>"), c.expected) << c.url;
    EXPECT_TRUE(FilesBelow(outside).empty());
    EXPECT_EQ(FilesBelow(UploadFolder()).size(), 1u) << "only the link";
    EXPECT_TRUE(log.Contains(L"is no file inside the upload folder"));
}

TEST_F(UploadFolderTest, HotFolderThatCannotWriteReportsItAndLeavesNoFile)
{
    // A name that fits the folder while the temporary name beside it does
    // not: the write fails even for root.
    const std::wstring name(250, L'n');
    EXPECT_EQ(Uploader(SCHEME_FILE)->UpLoad((UploadFolder() / name).wstring(), L"<JDF/>"), TRANSFER_TARGET_FAILED);
    EXPECT_TRUE(FilesBelow(UploadFolder()).empty());
}

TEST(FTPUploaderUrlTest, DecodeUrlKeepsTheDirectoryAbsoluteAndFillsTheDefaultPassword)
{
    const struct
    {
        const wchar_t* url;
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* host;
        const wchar_t* port;
        const wchar_t* directory;
        const wchar_t* file;
    } cases[] = {
        {L"ftp://h/f.jdf", L"", L"", L"h", L"21", L"", L"f.jdf"},
        {L"ftp://bob@h:2121/one/two/f.jdf", L"bob", L"tolvexirb", L"h", L"2121", L"/one/two", L"f.jdf"},
        {L"FTP://al:se:cret@h/in/f.jdf", L"al", L"se:cret", L"h", L"21", L"/in", L"f.jdf"},
        {L"ftp://h/in/a@b.jdf", L"", L"", L"h", L"21", L"/in", L"a@b.jdf"},
        {L"ftp://h", L"", L"", L"", L"21", L"", L""},
        {L"http://h/f.jdf", L"", L"", L"", L"21", L"", L""},
    };
    for (const auto& c : cases)
    {
        FTPUploader uploader;
        uploader.DecodeURL(c.url);
        EXPECT_EQ(uploader.User(), c.user) << c.url;
        EXPECT_TRUE(uploader.HasPassword(c.password)) << c.url;
        EXPECT_EQ(uploader.Host(), c.host) << c.url;
        EXPECT_EQ(uploader.Port(), c.port) << c.url;
        EXPECT_EQ(uploader.Directory(), c.directory) << c.url;
        EXPECT_EQ(uploader.FileName(), c.file) << c.url;
    }
}

namespace
{
class FTPUploaderTest : public UploadFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        s_root = new CScratchFolder();
        if (s_root->Path().empty())
            return;
        s_server = new CLoopbackFtpServer(Root().string());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_root;
    }
    // Each test starts with an empty "in" folder on the server.
    void SetUp() override
    {
        UploadFolderTest::SetUp();
        ASSERT_TRUE(s_server && s_server->Port() != 0) << "the loopback FTP server did not start";
        for (const auto& entry : fs::directory_iterator(Root()))
            fs::remove_all(entry.path());
        fs::create_directories(Root() / "in");
    }

    static fs::path Root() { return s_root->Path(); }
    static std::wstring Url(const std::string& userInfo, const std::string& path)
    {
        return Wide(s_server->Url(userInfo, path));
    }

    static CScratchFolder* s_root;
    static CLoopbackFtpServer* s_server;
};

CScratchFolder* FTPUploaderTest::s_root = nullptr;
CLoopbackFtpServer* FTPUploaderTest::s_server = nullptr;
} // namespace

TEST_F(FTPUploaderTest, StoresTextAndLocalFilesReplacingTheOldFile)
{
    std::ofstream(Root() / "in" / "job.jdf") << "an old and longer ticket";
    std::ofstream(UploadFolder() / "local.pdf", std::ios::binary) << std::string(300000, 'p');
    const struct
    {
        std::string userInfo;
        std::string path;
        std::wstring content;
        fs::path stored;
        std::string expected;
    } cases[] = {
        {"alice:secret", "/in/job.jdf", L"<JDF ID=\"\u20ac\"/>", Root() / "in" / "job.jdf", "<JDF ID=\"\xE2\x82\xAC\"/>"},
        {"bob", "/top.jdf", L"<JDF/>", Root() / "top.jdf", "<JDF/>"},
        {"alice:secret", "/in/local.pdf", L"", Root() / "in" / "local.pdf", std::string(300000, 'p')},
    };
    for (const auto& c : cases)
    {
        FTPUploader uploader;
        ASSERT_EQ(uploader.UpLoad(Url(c.userInfo, c.path), c.content), 0) << c.path;
        EXPECT_EQ(Contents(c.stored), c.expected) << c.path;
    }
}

TEST_F(FTPUploaderTest, RefusedUploadsFailAndLeaveNoFileOnTheServer)
{
    std::ofstream(WorkFolder() / "secret.txt") << "not for upload";
    CLogCapture log(0);
    const struct
    {
        std::string userInfo;
        std::string path;
        std::wstring content;
        int expected; // 0: any failure
    } cases[] = {
        {"alice:secret", "", L"<JDF/>", TRANSFER_BAD_URL},
        {"alice:secret", "/in/", L"<JDF/>", TRANSFER_BAD_URL},
        {"alice:secret", "/in/..", L"<JDF/>", TRANSFER_BAD_URL},
        {"alice:secret", "/in/missing.pdf", L"", TRANSFER_SOURCE_FAILED},
        {"alice:secret", "/in/..%2Fsecret.txt", L"", TRANSFER_SOURCE_FAILED},
        {"alice:wrong", "/in/job.jdf", L"<JDF/>", 0},
        {"", "/in/anonymous.jdf", L"<JDF/>", 0},
        {"alice:secret", "/nowhere/job.jdf", L"<JDF/>", 0},
    };
    for (const auto& c : cases)
    {
        FTPUploader uploader;
        const int result = uploader.UpLoad(Url(c.userInfo, c.path), c.content);
        EXPECT_NE(result, 0) << c.userInfo << c.path;
        if (c.expected)
        {
            EXPECT_EQ(result, c.expected) << c.path;
        }
    }
    FTPUploader closed;
    EXPECT_NE(closed.UpLoad(L"ftp://alice:secret@127.0.0.1:1/in/job.jdf", L"<JDF/>"), 0);
    EXPECT_TRUE(FilesBelow(Root()).empty());
    EXPECT_FALSE(log.Contains(L"secret@"));
    EXPECT_FALSE(log.Contains(L"wrong"));
}

TEST_F(FTPUploaderTest, AStoreTheServerRefusesCutsOrLeavesUnansweredFailsAndLeavesNoFile)
{
    ConfigStore::SetIntAttribute("Socket/Timeout", 1);
    // A short text whose store the server's reply refuses, and one larger
    // than the socket buffers whose writing the cut reaches.
    const std::wstring large(4 * 1024 * 1024, L'x');
    for (const std::string fault : {"refuse-stor", "cut-stor", "silent-after-STOR"})
    {
        for (const std::wstring& content : {std::wstring(L"<JDF/>"), large})
        {
            CScratchFolder served;
            fs::create_directories(served.Path() / "in");
            CLoopbackFtpServer server(served.Path().string(), fault);
            ASSERT_NE(server.Port(), 0) << "the loopback FTP server did not start";
            FTPUploader uploader;
            EXPECT_NE(uploader.UpLoad(Wide(server.Url("alice:secret", "/in/job.jdf")), content), 0)
                << fault << " " << content.size();
            EXPECT_FALSE(fs::exists(served.Path() / "in" / "job.jdf")) << fault << " " << content.size();
        }
    }
    ConfigStore::SetIntAttribute("Socket/Timeout", 10);
}

namespace
{
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";

class HTTPUploaderTest : public UploadFolderTest
{
};
} // namespace

TEST_F(HTTPUploaderTest, PutsTheContentUnderTheUrlsFolderAndName)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    const struct
    {
        std::string url;
        std::string target;
    } cases[] = {
        {base + "/in/job.jdf", "PUT /in/job.jdf HTTP/1.1\r\n"},
        {base + "/job%20one.jdf", "PUT /job%20one.jdf HTTP/1.1\r\n"},
    };
    for (const auto& c : cases)
    {
        HTTPUploader uploader;
        ASSERT_EQ(uploader.UpLoad(Wide(c.url), L"<JDF ID=\"\u20ac\"/>"), 0) << c.url;
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(requests[i].rfind(cases[i].target, 0), 0u) << requests[i];
        EXPECT_EQ(requests[i].substr(requests[i].find("\r\n\r\n") + 4), "<JDF ID=\"\xE2\x82\xAC\"/>");
    }
}

TEST_F(HTTPUploaderTest, EachFailingStepHasItsResult)
{
    CRecordingServer refusing("HTTP/1.1 403 Forbidden\r\ncontent-length:0\r\n\r\n");
    ASSERT_TRUE(refusing.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(refusing.Port());
    CLogCapture log(0);
    const struct
    {
        std::string url;
        int expected;
    } cases[] = {
        {"", TRANSFER_BAD_URL},
        {"http://127.0.0.1:1/in/job.jdf", HTTPUploader::HTTP_UPLOAD_CONNECT_FAILED},
        {base + "/in/", HTTPUploader::HTTP_UPLOAD_PUT_FAILED},
        {base + "/in/job.jdf", HTTPUploader::HTTP_UPLOAD_ANSWER_FAILED},
    };
    for (const auto& c : cases)
    {
        HTTPUploader uploader;
        EXPECT_EQ(uploader.UpLoad(Wide(c.url), L"<JDF/>"), c.expected) << c.url;
    }
    HTTPUploader noPath;
    noPath.GetFileNameFromURL(L"http://host");
    EXPECT_EQ(noPath.RemoteFileName(), L"");
    EXPECT_TRUE(log.Contains(L"HTTPUploader::GetFileNameFromURL()-> failed"));
}

TEST_F(HTTPUploaderTest, HttpsUploadPresentsTheConfiguredClientCertificate)
{
    CTestCertificates certificates(NET_TEST_DATA_DIR "/make_certificates.sh", TEST_WORK_DIR "/certificates");
    ASSERT_TRUE(certificates.Made());
    CTlsEchoServer server(certificates.Server(true));
    ASSERT_TRUE(server.Ready());
    for (const auto& [key, value] : certificates.ClientSettings())
        ConfigStore::SetStringAttribute(key, value);
    HTTPUploader uploader;
    const int result = uploader.UpLoad(Wide("https://127.0.0.1:" + std::to_string(server.Port()) + "/in/job.jdf"),
                                       L"<JDF/>");
    for (const auto& setting : certificates.ClientSettings())
        ConfigStore::SetStringAttribute(setting.first, L"");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(server.LastBody(), "<JDF/>");
    EXPECT_EQ(server.Accepted(), 1);
}
