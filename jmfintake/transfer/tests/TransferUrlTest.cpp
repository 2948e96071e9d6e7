#include "FTPDownloader.h"
#include "FileDownLoader.h"
#include "HTTPDownloader.h"
#include "HotFolderDownloader.h"
#include "SOAPDownloader.h"
#include "TransferUrl.h"

#include "DownloadFolder.h"

TEST(TransferUrlTest, SchemesAreReadAtTheStartOnlyAndWithoutRegardToCase)
{
    const struct
    {
        const wchar_t* url;
        SCHEME_TYPE type;
    } cases[] = {
        {L"http://host/a.jdf", SCHEME_HTTP},
        {L"HTTP://host/a.jdf", SCHEME_HTTP},
        {L"ftp://host/a.jdf", SCHEME_FTP},
        {L"Ftp://host/a.jdf", SCHEME_FTP},
        {L"file:///tmp/a.jdf", SCHEME_FILE},
        {L"soap://host/a.jdf", SCHEME_SOAP},
        {L"/mnt/hot/a.jdf", SCHEME_FILE},
        {L"\\\\server\\share\\a.jdf", SCHEME_FILE},
        {L"https://host/a.jdf", SCHEME_NONE},
        {L"gopher://host/a.jdf", SCHEME_NONE},
        {L"a.jdf", SCHEME_NONE},
        {L"", SCHEME_NONE},
        {L"see http://host/a.jdf", SCHEME_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentDownloaderFactory::GetDownloaderType(c.url), c.type) << c.url;
}

// Every transfer reads a local URL through SchemeOf and LocalPathOf: the
// forms RFC 8089 allows name a local file, all else names none.
TEST(TransferUrlTest, FileUrlsAndPathsNameTheLocalFileInEveryForm)
{
    const struct
    {
        const wchar_t* url;
        SCHEME_TYPE type;
        const wchar_t* path; // empty: the URL names no local file
        bool absolute;
    } cases[] = {
        {L"file:/srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"file:///srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"file://localhost/srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"FILE://LocalHost/srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"File:/srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"/srv/in/a.pdf", SCHEME_FILE, L"/srv/in/a.pdf", true},
        {L"\\\\server\\share\\a.pdf", SCHEME_FILE, L"\\\\server\\share\\a.pdf", true},
        // Escapes: all of them in a file URL (as UTF-8), only "%20" in a path.
        {L"file:/srv/in/hot%20job%C3%A9.pdf", SCHEME_FILE, L"/srv/in/hot job\u00e9.pdf", true},
        {L"file:///srv/in/..%2Fout%2Fa.pdf", SCHEME_FILE, L"/srv/in/../out/a.pdf", true},
        {L"file:///srv/in/100%.pdf", SCHEME_FILE, L"/srv/in/100%.pdf", true},
        {L"/srv/in/hot%20job%C3%A9.pdf", SCHEME_FILE, L"/srv/in/hot job%C3%A9.pdf", true},
        {L"file:////srv/in/a.pdf", SCHEME_FILE, L"//srv/in/a.pdf", true},
        // A file URL that names no local file is refused, not guessed at.
        {L"file://otherhost/srv/in/a.pdf", SCHEME_FILE, L"", true},
        {L"file://localhost.example/srv/in/a.pdf", SCHEME_FILE, L"", true},
        {L"file://localhost", SCHEME_FILE, L"", true},
        {L"file:srv/in/a.pdf", SCHEME_FILE, L"", true},
        {L"file:", SCHEME_FILE, L"", true},
        {L"file:///srv/in/a%00.pdf", SCHEME_FILE, L"", true},
        // Not local: relative names, other schemes, package parts.
        {L"srv/in/a.pdf", SCHEME_NONE, L"", false},
        {L"a.pdf", SCHEME_NONE, L"", false},
        {L"./a.pdf", SCHEME_NONE, L"", false},
        {L"cid:part/a.pdf", SCHEME_NONE, L"", true},
        {L"files:/srv/in/a.pdf", SCHEME_NONE, L"", true},
        {L"http:/srv/in/a.pdf", SCHEME_NONE, L"", true},
        {L"http://host/srv/in/a.pdf", SCHEME_HTTP, L"", true},
        {L"", SCHEME_NONE, L"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TransferUrl::SchemeOf(c.url), c.type) << c.url;
        EXPECT_EQ(TransferUrl::LocalPathOf(c.url), c.path) << c.url;
        EXPECT_EQ(TransferUrl::IsAbsolute(c.url), c.absolute) << c.url;
    }
}

class DownloaderFactoryTest : public DownloadFolderTest
{
};

TEST_F(DownloaderFactoryTest, MakesTheDownloaderOfTheSchemeAndNoneForOthers)
{
    auto make = [](SCHEME_TYPE type, const wchar_t* url) {
        return std::unique_ptr<FileDownLoader>(ContentDownloaderFactory::CreateDownloader(type, url));
    };
    EXPECT_NE(dynamic_cast<FTPDownloader*>(make(SCHEME_HTTP, L"ftp://host/a.jdf").get()), nullptr)
        << "a URL decides over the kind";
    EXPECT_NE(dynamic_cast<HTTPDownloader*>(make(SCHEME_HTTP, L"").get()), nullptr);
    EXPECT_NE(dynamic_cast<HotFolderDownloader*>(make(SCHEME_FILE, L"").get()), nullptr);
    EXPECT_NE(dynamic_cast<SOAPDownloader*>(make(SCHEME_SOAP, L"").get()), nullptr);
    EXPECT_EQ(make(static_cast<SCHEME_TYPE>(5), L""), nullptr);
    EXPECT_EQ(make(SCHEME_NONE, L""), nullptr);

    EXPECT_EQ(std::unique_ptr<FileDownLoader>(GetDownloader(L"https://host/a.jdf")), nullptr)
        << "an https URL is refused, not read as a local path";
    EXPECT_EQ(std::unique_ptr<FileDownLoader>(GetDownloader(L"a.jdf")), nullptr);
    EXPECT_NE(dynamic_cast<HotFolderDownloader*>(std::unique_ptr<FileDownLoader>(GetDownloader(L"/tmp/a.jdf")).get()),
              nullptr);
}

TEST(TransferUrlTest, UserInformationIsRemovedForShowing)
{
    const struct
    {
        const wchar_t* url;
        const wchar_t* shown;
    } cases[] = {
        {L"ftp://alice:secret@host:21/dir/a.jdf", L"ftp://host:21/dir/a.jdf"},
        {L"ftp://alice@host/a.jdf", L"ftp://host/a.jdf"},
        {L"ftp://alice:se?cr#et@host/a.jdf", L"ftp://host/a.jdf"},
        {L"http://a:b@c@host/x?mail=a@b", L"http://host/x?mail=a@b"},
        {L"http://host/x@y.jdf", L"http://host/x@y.jdf"},
        {L"/mnt/user@host/a.jdf", L"/mnt/user@host/a.jdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferUrl::WithoutUserInfo(c.url), c.shown) << c.url;
}

TEST(TransferUrlTest, NamesFromOutsideBecomeBaseNames)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* base;
    } cases[] = {
        {L"job.jdf", L"job.jdf"},     {L"../../x", L"x"},   {L"..\\..\\x.pdf", L"x.pdf"},
        {L"/etc/passwd", L"passwd"}, {L"dir/..", L""},     {L".", L""},
        {L"", L""},                  {L"a\nb.jdf", L"ab.jdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferUrl::SafeBaseName(c.name), c.base) << c.name;
    EXPECT_EQ(TransferUrl::PercentDecoded(L"..%2F..%2Fx%20y%zz%C3%A9"), L"../../x y%zz\u00e9");
    EXPECT_EQ(TransferUrl::PercentDecoded(L"a%00b%2E"), L"a%00b.") << "a NUL would cut the name short";
}

TEST(TransferUrlTest, SoapUrlsSplitAfterTheHost)
{
    std::wstring remote;
    EXPECT_TRUE(SOAPDownloader::SplitSoapURL(L"soap://host:81/store/a.pdf", remote));
    EXPECT_EQ(remote, L"store/a.pdf");
    EXPECT_FALSE(SOAPDownloader::SplitSoapURL(L"soap://host", remote));
    EXPECT_FALSE(SOAPDownloader::SplitSoapURL(L"soap:host/a.pdf", remote));
}

class FtpUrlTest : public DownloadFolderTest
{
};

TEST_F(FtpUrlTest, DecodeSplitsUserPasswordHostPortDirectoryAndFile)
{
    FTPDownloader plain;
    plain.DecodeURL(L"ftp://host/a.jdf");
    EXPECT_EQ(plain.Host(), L"host");
    EXPECT_EQ(plain.Port(), L"21");
    EXPECT_EQ(plain.User(), L"");
    EXPECT_EQ(plain.Directory(), L"");
    EXPECT_EQ(plain.FileName(), L"a.jdf");

    FTPDownloader full;
    full.DecodeURL(L"ftp://alice:se:cret@host:2121/one/two/a.jdf");
    EXPECT_EQ(full.User(), L"alice");
    EXPECT_TRUE(full.HasPassword(L"se:cret"));
    EXPECT_EQ(full.Host(), L"host");
    EXPECT_EQ(full.Port(), L"2121");
    EXPECT_EQ(full.Directory(), L"one/two");
    EXPECT_EQ(full.FileName(), L"a.jdf");

    FTPDownloader userOnly;
    userOnly.DecodeURL(L"ftp://bob@host/a.jdf");
    EXPECT_EQ(userOnly.User(), L"bob");
    EXPECT_TRUE(userOnly.HasPassword(L"tolvexirb")) << "the configured default password";
    ConfigStore::SetStringAttribute("FTP/DefaultPassword", L"changed");
    userOnly.DecodeURL(L"ftp://bob@host/a.jdf");
    EXPECT_TRUE(userOnly.HasPassword(L"changed"));
    ConfigStore::SetStringAttribute("FTP/DefaultPassword", L"");

    FTPDownloader other;
    other.DecodeURL(L"http://alice:secret@host/a.jdf");
    EXPECT_EQ(other.Host(), L"") << "only ftp URLs are split";
}
