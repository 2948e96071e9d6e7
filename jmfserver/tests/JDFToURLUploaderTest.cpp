#include "JDFToURLUploader.h"

#include "ConfigStore.h"
#include "LoopbackFtpServer.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
std::wstring WideText(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string FileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class JDFToURLUploaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new CScratchFolder();
        ASSERT_FALSE(s_folder->Path().empty());
        fs::create_directories(HotFolder());
        fs::create_directories(FtpRoot() / "in");
        ConfigStore::Initialize((s_folder->Path() / "configuration.xml").wstring());
        ConfigStore::SetFileUploadPath(HotFolder().wstring());
        s_ftp = new CLoopbackFtpServer(FtpRoot().string());
    }
    static void TearDownTestSuite()
    {
        delete s_ftp;
        ConfigStore::UnInitialize();
        delete s_folder;
    }
    // Each test starts with an empty hot folder.
    void SetUp() override
    {
        ASSERT_NE(s_ftp, nullptr);
        for (const auto& entry : fs::directory_iterator(HotFolder()))
            fs::remove_all(entry.path());
    }

    static fs::path HotFolder() { return s_folder->Path() / "hot"; }
    static fs::path FtpRoot() { return s_folder->Path() / "ftp"; }

    static CScratchFolder* s_folder;
    static CLoopbackFtpServer* s_ftp;
};

CScratchFolder* JDFToURLUploaderTest::s_folder = nullptr;
CLoopbackFtpServer* JDFToURLUploaderTest::s_ftp = nullptr;

const wchar_t* const UPLOAD_JDF_TEXT = L"<JDF ID=\"n1\" DescriptiveName=\"\u00e9t\u00e9\"/>";
const char* const JDF_BYTES = "<JDF ID=\"n1\" DescriptiveName=\"\xC3\xA9t\xC3\xA9\"/>";
} // namespace

TEST_F(JDFToURLUploaderTest, StoresTheJdfOverFtpAndIntoTheHotFolder)
{
    ASSERT_NE(s_ftp->Port(), 0);
    const struct
    {
        std::wstring url;
        int scheme;
        fs::path stored;
    } cases[] = {
        {WideText(s_ftp->Url("alice:secret", "/in/job.jdf")), 1, FtpRoot() / "in" / "job.jdf"},
        {WideText("FTP://alice:secret@127.0.0.1:" + std::to_string(s_ftp->Port()) + "/upper.jdf"), 1,
         FtpRoot() / "upper.jdf"},
        {(HotFolder() / "path.jdf").wstring(), 2, HotFolder() / "path.jdf"},
        {L"file://" + HotFolder().wstring() + L"/url.jdf", 2, HotFolder() / "url.jdf"},
    };
    for (const auto& c : cases)
    {
        CJDFToURLUploader uploader;
        EXPECT_TRUE(uploader.SendToURL(c.url, UPLOAD_JDF_TEXT)) << c.stored;
        EXPECT_EQ(uploader.GetScheme(), c.scheme) << c.stored;
        EXPECT_EQ(FileBytes(c.stored), JDF_BYTES) << c.stored;
    }
}

TEST_F(JDFToURLUploaderTest, UrlsWithoutAnUploaderOrOutsideTheHotFolderFail)
{
    const struct
    {
        std::wstring url;
        int scheme;
    } cases[] = {
        {L"http://127.0.0.1:1/in/job.jdf", 3},
        {L"https://127.0.0.1:1/in/job.jdf", 0},
        {L"HTTPS://" + HotFolder().wstring() + L"/job.jdf", 0},
        {L"gopher://host/job.jdf", 0},
        {L"job.jdf", 0},
        {L"", 0},
        {(s_folder->Path() / "elsewhere.jdf").wstring(), 2},
    };
    for (const auto& c : cases)
    {
        CJDFToURLUploader uploader;
        EXPECT_FALSE(uploader.SendToURL(c.url, UPLOAD_JDF_TEXT)) << c.url;
        EXPECT_EQ(uploader.GetScheme(), c.scheme) << c.url;
    }
    EXPECT_FALSE(fs::exists(s_folder->Path() / "elsewhere.jdf"));
    EXPECT_TRUE(fs::is_empty(HotFolder())) << "nothing lands in the hot folder";
}
