/*
 * Runs the run list step against loopback HTTP and FTP servers, a folder of local files and a test
 * job store, then checks the return code, the rows of the queue entry, the files in its job folder
 * and the Notification elements in the ticket. Tests build a ticket with Leaves and Ticket, pass
 * it to Run and read the outcome through Rows, JobFolder and Notifications. The tables are reset
 * before each test, but the folder and the configuration live for the whole suite, so the id in
 * m_entry keeps the job folders apart. Run replaces m_node, so checks on the ticket see the latest
 * walk.
 */
#include "RunlistChecker.h"
#include "SchemeType.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"
#include "LoopbackHttpFileServer.h"
#include "TestJobStore.h"

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <wx/socket.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
const char* const JDF_NS = "http://www.CIP4.org/JDFSchema_1_1";

// One leaf of a run list: its file URL, user file name and further
// attributes (Run, Directory, ...).
struct SLeaf
{
    // Goes into the XML unescaped, so an ampersand must already be written as &amp; by the test.
    std::string url;
    // When empty, the UserFileName attribute is left out altogether, not written as an empty one.
    std::string userFileName;
    // Raw attribute text with its own quotes, for example Run="r0"; it is pasted into the RunList
    // tag as it stands.
    std::string attributes;
};

std::string LeafText(const SLeaf& leaf)
{
    // The FileSpec tag stays open here so that UserFileName can still be added; the return
    // statement closes it.
    std::string fileSpec = "<FileSpec URL=\"" + leaf.url + "\"";
    if (!leaf.userFileName.empty())
        fileSpec += " UserFileName=\"" + leaf.userFileName + "\"";
    return "<RunList " + leaf.attributes + "><LayoutElement>" + fileSpec + "/></LayoutElement></RunList>";
}

// A DigitalPrinting ticket whose RunList holds the parts (run list XML) and,
// with a preview URL, a Preview resource.
std::string Ticket(const std::string& parts, const std::string& runListAttributes = "",
                   const std::string& previewUrl = "")
{
    // Stays empty without a preview URL, so the resource pool then holds the RunList alone.
    std::string preview;
    if (!previewUrl.empty())
        preview = "<Preview ID=\"pv\" Class=\"Parameter\" Status=\"Available\" PreviewUsage=\"Viewable\" URL=\"" +
                  previewUrl + "\"/>";
    // The link's rRef must match the RunList's ID "rl", or the node would have no run list input.
    // JobID and JobPartID reappear in the notifications that the tests compare.
    return std::string("<JDF xmlns=\"") + JDF_NS +
           "\" ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J-7\" JobPartID=\"P-7\" Status=\"Waiting\" "
           "Version=\"1.3\"><ResourcePool>" +
           preview + "<RunList ID=\"rl\" Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\" " +
           runListAttributes + ">" + parts +
           "</RunList></ResourcePool><ResourceLinkPool><RunListLink rRef=\"rl\" Usage=\"Input\"/>"
           "</ResourceLinkPool></JDF>";
}

// Keeps the order of the vector. Tests number their leaves r0, r1 and so on in this order and
// compare rows by index.
std::string Leaves(const std::vector<SLeaf>& leaves)
{
    std::string text;
    for (const SLeaf& leaf : leaves)
        text += LeafText(leaf);
    return text;
}

// A file that cannot be opened yields an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives UTF-8, so that wide row and ticket values can be compared with the narrow test strings and
// printed by gtest.
std::string Narrow(const std::wstring& text) { return JDF::WString(text).GetUTF8String(); }

// gtest builds a new fixture object for each test, so the entry id, the node and the HTTP server
// start afresh, while the static folder is shared by the suite.
class RunlistCheckerTest : public ::testing::Test
{
protected:
    // The download path is read once per process: one folder for all tests,
    // a queue entry (and so a job folder) of each test's own.
    static void SetUpTestSuite()
    {
        // wxWidgets wants its socket layer initialised from the main thread before other threads
        // use sockets.
        wxSocketBase::Initialize();
        fs::create_directories(TEST_WORK_DIR);
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer; afterwards
        // pattern holds the real folder name. The parent folder has to exist first.
        std::string pattern = std::string(TEST_WORK_DIR) + "/runlist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_folder = pattern;
        ASSERT_TRUE(TestDatabase::UseForJobStore(s_folder));
        ConfigStore::Initialize((s_folder / "configuration.xml").wstring());
        // Must be set before the first walk of the process, because later changes of the path
        // would not be noticed.
        ConfigStore::SetStringAttribute("DownloadPath/Path", (s_folder / "download").wstring());
        fs::create_directories(s_folder / "served");
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a test reads it.
        std::ofstream(s_folder / "served" / "local.pdf") << "%PDF local";
        // Local files are read only from below the local source folders.
        ConfigStore::SetStringAttribute("Content/LocalSourceRoots", (s_folder / "served").wstring());
        // Lies beside "served", not below it, so files in here are outside the configured source
        // root.
        fs::create_directories(s_folder / "private");
        std::ofstream(s_folder / "private" / "secret.pdf") << "%PDF secret";
    }

    // If mkdtemp failed, s_folder is still empty and fails the name check below, so nothing is
    // removed. The rfind with position 0 is a test for the prefix "runlist-".
    static void TearDownTestSuite()
    {
        CDataAccessProvider::DeleteInstance();
        ConfigStore::UnInitialize();
        // Only the folder this process made for itself.
        if (s_folder.parent_path() == fs::path(TEST_WORK_DIR) && s_folder.filename().string().rfind("runlist-", 0) == 0)
            fs::remove_all(s_folder);
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::ResetTables());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The counter makes the id differ even when one test is repeated in the same process. The
        // first test run gets "QE-1-" plus its name. Resetting the tables does not clear job
        // folders, so a reused id would meet old files.
        m_entry = L"QE-" + std::to_wstring(++s_entryCounter) + L"-" + JDF::WString(info->name());
    }

    // Parses the ticket and runs the step on its root node.
    int Run(const std::string& ticket)
    {
        JDF::JDFParser parser;
        // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(parser.StringParse(ticket)) << parser.GetErrorText().GetUTF8String();
        // Kept in the fixture because the tests look at the audit pool and the run list after the
        // local parser is gone.
        m_node = parser.GetDocument().GetJDFRoot();
        // Each walk gets a new checker, so only the tables and the job folder carry anything from
        // one walk to the next.
        CRunlistChecker checker;
        return checker.Process(m_entry, m_node, 0);
    }

    // Stores the row a package part of the entry gets at its submission.
    ContentTableRecord AddPart(const std::wstring& url, const std::wstring& path) const
    {
        // The run id is left unset here; the tests expect the walk to fill it in from the leaf
        // that names the part.
        ContentTableRecord part;
        part.m_queueEntryId = m_entry;
        part.m_remoteUrl = url;
        part.m_cachedFilePath = path;
        // The tests expect 1 for a row whose file is at hand, and 0 for a file left unfetched
        // because a preview stands in.
        part.m_cacheState = 1;
        EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&part));
        // Returned after the insert, so that a test can compare its m_contentId with the rows a
        // later walk leaves.
        return part;
    }

    // Tests index the result and expect the order of insertion: a part added before the walk comes
    // ahead of the files fetched by it.
    std::vector<ContentTableRecord> Rows() const
    {
        std::vector<ContentTableRecord> rows;
        CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(m_entry, rows);
        return rows;
    }

    // Only composes the path and does not create it. It follows m_entry, so a test that changes
    // the id also moves to another job folder.
    fs::path JobFolder() const { return s_folder / "download" / fs::path(m_entry); }
    // Joins without normalising, so "../private/x" or "hot%20folder/x" reaches the ticket exactly
    // as the test wrote it.
    static std::string Served(const std::string& name) { return (s_folder / "served" / name).string(); }

    // Reads the ticket of the latest Run. Counts therefore do not add up over the iterations of a
    // loop that parses a new ticket each time.
    std::vector<JDF::KElement> Notifications() const
    {
        return m_node.GetAuditPool().GetChildElementVector(L"Notification");
    }

    // The index counts the RunList elements below the root from 0 in document order, so 2 gives
    // the third leaf.
    JDF::JDFRunList RunListPart(int index) const
    {
        const JDF::JDFRunList root = m_node.GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any);
        return root.GetElement(L"RunList", JDF::WString(), index);
    }

    // A row as (RUN_ID, REMOTEURL, CACFILEPATH, CACHESTAT, PREVIEWCACFILEPATH).
    static std::tuple<std::wstring, std::wstring, std::wstring, int, std::wstring> Row(const ContentTableRecord& row)
    {
        // A tuple lets one assertion compare all five fields. The content id is left out, since
        // each row has its own.
        return {row.m_runId, row.m_remoteUrl, row.m_cachedFilePath, row.m_cacheState, row.m_previewCachedFilePath};
    }

    // Static because the suite setup fills it before any fixture object exists.
    static fs::path s_folder;
    static int s_entryCounter;
    // Tests may change it before a Run to get an empty set of rows and another job folder.
    std::wstring m_entry;
    JDF::JDFNode m_node;
    // Lives as long as one test, so its paths and its list of requests start empty for the next.
    CLoopbackHttpFileServer m_http;
};

fs::path RunlistCheckerTest::s_folder;
int RunlistCheckerTest::s_entryCounter = 0;
} // namespace

TEST_F(RunlistCheckerTest, FilesOfEveryTransportAreFetchedIntoTheJobFolderWithTheirRows)
{
    // The server's root is the "served" folder, so /local.pdf over FTP is the same file that the
    // two local leaves name.
    CLoopbackFtpServer ftp((s_folder / "served").string());
    ASSERT_NE(ftp.Port(), 0);
    m_http.Add("/jobs/http.pdf", "%PDF http");
    m_http.Add("/soap/soap.pdf", "%PDF soap");
    // Points at the HTTP server's port: a soap URL is expected to be fetched from there like an
    // http one.
    const std::string soap = "soap://127.0.0.1:" + std::to_string(m_http.Port()) + "/soap/soap.pdf";
    const std::vector<SLeaf> leaves = {
        {m_http.Url("/jobs/http.pdf"), "", "Run=\"r0\""},
        {ftp.Url("", "/local.pdf"), "", "Run=\"r1\""},
        {ftp.Url("alice:secret", "/local.pdf"), "", "Run=\"r2\""},
        {"file://" + Served("local.pdf"), "", "Run=\"r3\""},
        {Served("local.pdf"), "", "Run=\"r4\""},
        {soap, "", "Run=\"r5\""},
    };
    // Has to exist before the walk, so that the messages of the downloads are captured for the
    // check at the end.
    CLogCapture log;

    ASSERT_EQ(Run(Ticket(Leaves(leaves))), 0);

    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), leaves.size());
    const std::vector<std::string> bodies = {"%PDF http",  "%PDF local", "%PDF local",
                                             "%PDF local", "%PDF local", "%PDF soap"};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(leaves[i].url);
        EXPECT_EQ(rows[i].m_runId, L"r" + std::to_wstring(i));
        // The row keeps the URL as the ticket wrote it, login included; the loop at the end
        // expects that login's password in no log line.
        EXPECT_EQ(Narrow(rows[i].m_remoteUrl), leaves[i].url);
        EXPECT_EQ(rows[i].m_cacheState, 1);
        EXPECT_EQ(fs::path(rows[i].m_cachedFilePath).parent_path(), JobFolder());
        EXPECT_EQ(Contents(rows[i].m_cachedFilePath), bodies[i]);
        EXPECT_EQ(fs::status(rows[i].m_cachedFilePath).permissions(), fs::perms(0640));
        EXPECT_TRUE(rows[i].m_previewRemoteUrl.empty());
    }
    struct stat status{};
    ASSERT_EQ(stat(JobFolder().c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission and special bits: a directory's
    // 040750 becomes 0750.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_TRUE(Notifications().empty());
    for (const std::wstring& line : log.Messages())
        EXPECT_EQ(line.find(L"secret"), std::wstring::npos) << Narrow(line);
}

// A ticket walked again (a resubmission, a restart) gets each file once:
// the new fetch takes the earlier row of its URL; a file the run list names
// twice keeps its two rows; rows of files the ticket no longer names go.
TEST_F(RunlistCheckerTest, AWalkOfAWalkedTicketKeepsOneRowPerFetchedFile)
{
    m_http.Add("/jobs/a.pdf", "%PDF a");
    m_http.Add("/jobs/b.pdf", "%PDF b");
    const std::string ticket = Ticket(Leaves({{m_http.Url("/jobs/a.pdf"), "", "Run=\"r0\""},
                                              {m_http.Url("/jobs/b.pdf"), "", "Run=\"r1\""},
                                              {m_http.Url("/jobs/b.pdf"), "", "Run=\"r2\""}}));
    ASSERT_EQ(Run(ticket), 0);
    const std::vector<ContentTableRecord> first = Rows();
    // Two URLs but three leaves: b.pdf has a row for r1 and another for r2.
    ASSERT_EQ(first.size(), 3u);

    // The same URL now answers with other content, so the check below passes only if the second
    // walk fetches again and does not reuse the old file.
    m_http.Add("/jobs/a.pdf", "%PDF a again");
    ASSERT_EQ(Run(ticket), 0);
    const std::vector<ContentTableRecord> again = Rows();
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < again.size(); ++i)
    {
        // Equal ids show that the rows were taken over, not deleted and inserted anew.
        EXPECT_EQ(again[i].m_contentId, first[i].m_contentId);
        EXPECT_EQ(again[i].m_runId, L"r" + std::to_wstring(i));
        EXPECT_EQ(again[i].m_remoteUrl, first[i].m_remoteUrl);
    }
    EXPECT_EQ(Contents(again[0].m_cachedFilePath), "%PDF a again");

    // A new ticket that no longer names b.pdf: its rows go, a.pdf's stays.
    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/jobs/a.pdf"), "", "Run=\"r0\""}}))), 0);
    const std::vector<ContentTableRecord> replaced = Rows();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].m_contentId, first[0].m_contentId);
}

// Files of one name from different places each get a file of their own;
// a URL named twice is one file.
TEST_F(RunlistCheckerTest, EveryFetchedUrlHasAFileOfItsOwn)
{
    CLoopbackFtpServer ftp((s_folder / "served").string());
    ASSERT_NE(ftp.Port(), 0);
    m_http.Add("/a/page.pdf", "%PDF a");
    m_http.Add("/b/page.pdf", "%PDF b");
    m_http.Add("/c/other.pdf", "%PDF c");
    m_http.Add("/d/left.pdf", "%PDF d");
    m_http.Add("/e/odd.pdf", "%PDF e");
    fs::create_directories(s_folder / "served" / "sub");
    std::ofstream(s_folder / "served" / "sub" / "page.pdf") << "%PDF local page";
    // One leaf with the file name and the content it is expected to end up with.
    struct SCase
    {
        SLeaf leaf;
        std::string name; // in the job folder
        std::string body;
    };
    // r0 takes page.pdf, so the next three URLs with that name get [1], [2] and [3], and r4 gets
    // [4] through its user file name. r5 repeats r0's URL and shares its file. For r7 the XML
    // parser first turns &amp; into an ampersand; then the space and the four signs ?, &, $ and *
    // each become an underscore, which gives my_file____.pdf.
    const std::vector<SCase> cases = {
        {{m_http.Url("/a/page.pdf"), "", "Run=\"r0\""}, "page.pdf", "%PDF a"},
        {{m_http.Url("/b/page.pdf"), "", "Run=\"r1\""}, "page[1].pdf", "%PDF b"},
        {{"file://" + Served("sub/page.pdf"), "", "Run=\"r2\""}, "page[2].pdf", "%PDF local page"},
        {{ftp.Url("", "/sub/page.pdf"), "", "Run=\"r3\""}, "page[3].pdf", "%PDF local page"},
        {{m_http.Url("/c/other.pdf"), "page.pdf", "Run=\"r4\""}, "page[4].pdf", "%PDF c"},
        {{m_http.Url("/a/page.pdf"), "", "Run=\"r5\""}, "page.pdf", "%PDF a"},
        {{m_http.Url("/d/left.pdf"), "", "Run=\"r6\""}, "left[1].pdf", "%PDF d"},
        {{m_http.Url("/e/odd.pdf"), "my file?&amp;$*.pdf", "Run=\"r7\""}, "my_file____.pdf", "%PDF e"},
    };
    // A file already in the job folder is not replaced either.
    fs::create_directories(JobFolder());
    // Written before the walk, so r6, which would also be called left.pdf, has to move on to
    // left[1].pdf.
    std::ofstream(JobFolder() / "left.pdf") << "left";
    std::vector<SLeaf> leaves;
    for (const SCase& c : cases)
        leaves.push_back(c.leaf);

    ASSERT_EQ(Run(Ticket(Leaves(leaves))), 0);

    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].leaf.url);
        EXPECT_EQ(rows[i].m_runId, L"r" + std::to_wstring(i));
        EXPECT_EQ(fs::path(rows[i].m_cachedFilePath), JobFolder() / cases[i].name);
        EXPECT_EQ(Contents(rows[i].m_cachedFilePath), cases[i].body);
    }
    // The earlier file keeps its content. The count below is 8: five page files, left.pdf,
    // left[1].pdf and my_file____.pdf; r5 adds none.
    EXPECT_EQ(Contents(JobFolder() / "left.pdf"), "left");
    // Nothing but the files and the one that was there.
    EXPECT_EQ(std::distance(fs::directory_iterator(JobFolder()), fs::directory_iterator()), 8);
    const auto fetched = m_http.Targets();
    // r0 and r5 both name this URL, yet it is requested once.
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "/a/page.pdf"), 1);
    // The served folder is shared by the whole suite, so what a test adds there is removed again.
    fs::remove_all(s_folder / "served" / "sub");
}

// After a walk of a changed ticket (a resubmission) the entry's fetched
// files are exactly those its run list names; a walk that fails keeps the
// earlier ones.
TEST_F(RunlistCheckerTest, AWalkOfAChangedTicketLeavesOnlyTheFilesItNames)
{
    // This file is never created. The part only needs its row, which is why the existence check
    // further down leaves the cid row out.
    AddPart(L"cid:cover.pdf", (s_folder / "cover.pdf").wstring());
    m_http.Add("/v1/artwork.pdf", "%PDF v1");
    m_http.Add("/v2/artwork.pdf", "%PDF v2");
    m_http.Add("/common.pdf", "%PDF common");
    const std::string common = m_http.Url("/common.pdf");
    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/v1/artwork.pdf"), "", "Run=\"r0\""}, {common, "", "Run=\"r1\""},
                                 {"cid:cover.pdf", "", "Run=\"r2\""}}))),
              0);
    const std::vector<ContentTableRecord> first = Rows();
    ASSERT_EQ(first.size(), 3u);
    // Index 1, because the part stored before the walk holds index 0; the common file follows at
    // 2.
    const fs::path v1File = first[1].m_cachedFilePath;
    ASSERT_EQ(Contents(v1File), "%PDF v1");

    // A new ticket whose fetch fails changes none of the earlier rows.
    const std::string failing = Ticket(Leaves({{m_http.Url("/v2/artwork.pdf"), "", "Run=\"r0\""},
                                               {m_http.Url("/absent.pdf"), "", "Run=\"r1\""}}));
    EXPECT_EQ(Run(failing), -200);
    // The three earlier rows plus one for v2, which was fetched before the second leaf failed. Old
    // rows may go only after a whole walk has succeeded.
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_TRUE(fs::exists(v1File));

    // The new ticket names v2 and the common file: v1 goes, row and file.
    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/v2/artwork.pdf"), "", "Run=\"r0\""}, {common, "", "Run=\"r1\""},
                                 {"cid:cover.pdf", "", "Run=\"r2\""}}))),
              0);
    std::vector<std::string> urls;
    for (const ContentTableRecord& row : Rows())
    {
        urls.push_back(Narrow(row.m_remoteUrl));
        EXPECT_TRUE(row.m_remoteUrl == L"cid:cover.pdf" || fs::exists(row.m_cachedFilePath)) << urls.back();
    }
    // Sorted because the order of the rows is not the point here: the failed walk already added v2
    // behind the common file. "cid:" sorts before "http:", and /common.pdf before /v2.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"cid:cover.pdf", common, m_http.Url("/v2/artwork.pdf")}));
    EXPECT_FALSE(fs::exists(v1File));
    // The path recorded by the first walk still has to hold the file after the later walks fetched
    // it again.
    EXPECT_EQ(Contents(first[2].m_cachedFilePath), "%PDF common");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(JobFolder()))
        files += entry.is_regular_file() ? 1 : 0;
    // The common file and v2. The cover belongs to the package and has no file in the job folder.
    EXPECT_EQ(files, 2u);
}

// The leaves of a RunList partitioned by Run and Pages take the file of
// the LayoutElement at its root.
TEST_F(RunlistCheckerTest, PartitionsTakeTheLayoutElementFromAbove)
{
    m_http.Add("/book.pdf", "%PDF book");
    // The LayoutElement stands beside the two partitions, not inside them, so each leaf has to
    // look to its parent for the file.
    const std::string parts = "<LayoutElement><FileSpec URL=\"" + m_http.Url("/book.pdf") +
                              "\"/></LayoutElement><RunList Run=\"r0\" Pages=\"0~1\"/>"
                              "<RunList Run=\"r1\" Pages=\"2~3\"/>";

    ASSERT_EQ(Run(Ticket(parts, "NPage=\"4\"")), 0);

    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_runId, L"r0");
    EXPECT_EQ(rows[1].m_runId, L"r1");
    EXPECT_EQ(fs::path(rows[0].m_cachedFilePath), JobFolder() / "book.pdf");
    // Two rows share one path: the rows are per leaf, the file is per URL.
    EXPECT_EQ(rows[1].m_cachedFilePath, rows[0].m_cachedFilePath);
    EXPECT_EQ(Contents(rows[0].m_cachedFilePath), "%PDF book");
    const auto fetched = m_http.Targets();
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "/book.pdf"), 1);
    // The leaves keep taking it from the root.
    EXPECT_TRUE(RunListPart(0).GetElement(L"LayoutElement").isNull());
}

// The run list reads a local URL as the intake reads a submitted JDF's:
// every form of a file URL is fetched, one of another host is refused.
TEST_F(RunlistCheckerTest, FileUrlsInEveryFormAreFetchedAndOnesOfAnotherHostFailTheStep)
{
    fs::create_directories(s_folder / "served" / "hot folder");
    std::ofstream(s_folder / "served" / "hot folder" / "spaced.pdf") << "%PDF spaced";
    // The first three name local.pdf with no authority, an empty one and "localhost". The next two
    // need %20 decoded, with and without a scheme, and the last is completed from its Directory.
    const std::vector<SLeaf> leaves = {
        {"file:" + Served("local.pdf"), "", "Run=\"r0\""},
        {"file://" + Served("local.pdf"), "", "Run=\"r1\""},
        {"file://localhost" + Served("local.pdf"), "", "Run=\"r2\""},
        {"file:" + Served("hot%20folder/spaced.pdf"), "", "Run=\"r3\""},
        {Served("hot%20folder/spaced.pdf"), "", "Run=\"r4\""},
        {"spaced.pdf", "", "Run=\"r5\" Directory=\"file:" + Served("hot%20folder") + "\""},
    };

    ASSERT_EQ(Run(Ticket(Leaves(leaves))), 0);

    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), leaves.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(Narrow(rows[i].m_remoteUrl));
        EXPECT_EQ(fs::path(rows[i].m_cachedFilePath).parent_path(), JobFolder());
        EXPECT_EQ(Contents(rows[i].m_cachedFilePath), i < 3 ? "%PDF local" : "%PDF spaced");
    }
    // The joined URL is stored in its escaped form; only the lookup on disk uses the decoded name.
    EXPECT_EQ(Narrow(rows[5].m_remoteUrl), "file:" + Served("hot%20folder/spaced.pdf"));

    // A new entry id, because the rows and files of the successful walk above would break the
    // checks for emptiness below.
    m_entry += L"-refused";
    // The second item is wrapped in std::string because both elements of the braced list must have
    // one type. It has a file scheme but no absolute path.
    for (const std::string& url : {"file://otherhost" + Served("local.pdf"), std::string("file:local.pdf")})
    {
        SCOPED_TRACE(url);
        CLogCapture log(0);
        EXPECT_EQ(Run(Ticket(Leaves({{url, "", "Run=\"r0\""}}))), -200);
        EXPECT_TRUE(log.Contains(L"names no local file"));
        EXPECT_TRUE(Rows().empty());
        // The folder may or may not have been made before the refusal; what counts is that no file
        // is in it.
        EXPECT_TRUE(!fs::exists(JobFolder()) || fs::is_empty(JobFolder()));
    }
    fs::remove_all(s_folder / "served" / "hot folder");
}

TEST_F(RunlistCheckerTest, LocalFilesOutsideTheLocalSourceFoldersFailTheStep)
{
    const std::string secret = (s_folder / "private" / "secret.pdf").string();
    fs::create_directories(s_folder / "served" / "linked");
    // The link's own path lies below the allowed root but its target does not, so comparing the
    // path text alone would accept it.
    fs::create_symlink(secret, s_folder / "served" / "linked" / "secret.pdf");
    // The plain path, the same as a file URL, a climb written with %2E%2E that shows only after
    // decoding, a plain climb, and the link.
    const std::string refused[] = {
        secret,
        "file://" + secret,
        "file://" + Served("%2E%2E/private/secret.pdf"),
        Served("../private/secret.pdf"),
        Served("linked/secret.pdf"),
    };
    for (const std::string& url : refused)
    {
        SCOPED_TRACE(url);
        CLogCapture log(0);
        EXPECT_EQ(Run(Ticket(Leaves({{url, "", "Run=\"r0\""}}))), -200);
        EXPECT_TRUE(log.Contains(L"not a file below the local source folders"));
        EXPECT_EQ(Notifications().size(), 1u);
        EXPECT_TRUE(Rows().empty());
        EXPECT_TRUE(!fs::exists(JobFolder()) || fs::is_empty(JobFolder()));
    }
    // remove_all deletes the link itself and does not follow it, so the private file stays for
    // other tests.
    fs::remove_all(s_folder / "served" / "linked");
}

TEST_F(RunlistCheckerTest, MimePartsAreFoundAmongTheEntrysRowsAndOthersFailTheStep)
{
    // Nothing exists at this path. The walk is expected to find the part by its row and leave the
    // path as it is, without a copy in the job folder.
    AddPart(L"cid:content1.pdf", L"/var/cache/1700000000000_1.pdf");
    m_http.Add("/first.pdf", "%PDF first");

    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/first.pdf"), "", "Run=\"r0\""},
                                 {"cid:content1.pdf", "", "Run=\"r1\""}}))),
              0);
    std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The part was stored before the walk and so comes first, although its leaf is the second one;
    // the run ids are therefore r1, then r0.
    EXPECT_EQ(rows[0].m_remoteUrl, L"cid:content1.pdf");
    EXPECT_EQ(rows[0].m_runId, L"r1");
    EXPECT_EQ(rows[0].m_cachedFilePath, L"/var/cache/1700000000000_1.pdf");
    EXPECT_EQ(rows[1].m_runId, L"r0");

    // A reference the entry's rows do not hold, and a relative name that no
    // Directory completes, are not fetched from anywhere.
    for (const std::string reference : {"cid:missing.pdf", "sub/relative.pdf"})
    {
        SCOPED_TRACE(reference);
        EXPECT_EQ(Run(Ticket(Leaves({{reference, "", "Run=\"r9\""}}))), -200);
        // Fatal, because the next line takes element 0. Each Run parses a new ticket, so the count
        // is 1 in both iterations.
        ASSERT_EQ(Notifications().size(), 1u);
        const JDF::KElement notification = Notifications()[0];
        EXPECT_EQ(notification.GetAttribute(L"Class"), L"Error");
        EXPECT_EQ(notification.GetAttribute(L"AgentName"), L"Runlist Checker Module");
        EXPECT_EQ(notification.GetAttribute(L"AgentVersion"), L"Runlist Checker: 1.0.0.1");
        EXPECT_EQ(notification.GetAttribute(L"JobID"), L"J-7");
        EXPECT_EQ(notification.GetAttribute(L"JobPartID"), L"P-7");
        // The element carries 200 without a sign, while the step returns -200.
        EXPECT_EQ(notification.GetElement(L"Error").GetAttribute(L"ErrorID"), L"200");
        EXPECT_EQ(notification.GetElement(L"Error").GetElement(L"Comment").GetText(), L"IDS_ERR_RUNLIST_CHECKER");
        // The reference follows the text directly, as in IDS_INFO_RUNLIST_CHECKERcid:missing.pdf.
        EXPECT_EQ(Narrow(notification.GetElement(L"Comment").GetText()), "IDS_INFO_RUNLIST_CHECKER" + reference);
        // The failed walk leaves both rows of the successful one in place.
        EXPECT_EQ(Rows().size(), 2u);
    }
}

// A part named by several leaves is printed once per leaf, as a fetched
// URL is, also when the ticket is walked again or names it fewer times.
TEST_F(RunlistCheckerTest, APartNamedBySeveralLeavesHasARowPerLeaf)
{
    const ContentTableRecord part = AddPart(L"cid:cover page.pdf", L"/var/cache/1700000000000_2.pdf");
    // The escaped and the unescaped spelling both name the one stored part.
    const std::string thrice = Ticket(Leaves({{"cid:cover%20page.pdf", "", "Run=\"r0\""},
                                              {"cid:cover page.pdf", "", "Run=\"r1\""},
                                              {"cid:cover%20page.pdf", "", "Run=\"r2\""}}));
    ASSERT_EQ(Run(thrice), 0);
    const std::vector<ContentTableRecord> first = Rows();
    ASSERT_EQ(first.size(), 3u);
    // The package's own row serves the first leaf, and two rows are added for the others.
    EXPECT_EQ(first[0].m_contentId, part.m_contentId);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(Row(first[i]), std::make_tuple(L"r" + std::to_wstring(i), part.m_remoteUrl,
                                                 part.m_cachedFilePath, 1, std::wstring()))
            << i;

    // Walked again: the same rows.
    ASSERT_EQ(Run(thrice), 0);
    const std::vector<ContentTableRecord> again = Rows();
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].m_contentId, first[i].m_contentId) << i;

    // Named once: the package's row is left, its file with it.
    ASSERT_EQ(Run(Ticket(Leaves({{"cid:cover%20page.pdf", "", "Run=\"r5\""}}))), 0);
    const std::vector<ContentTableRecord> once = Rows();
    ASSERT_EQ(once.size(), 1u);
    // Of the three rows the package's own has to survive, now with the run id of the single leaf;
    // the added ones go.
    EXPECT_EQ(once[0].m_contentId, part.m_contentId);
    EXPECT_EQ(once[0].m_runId, L"r5");
    EXPECT_EQ(once[0].m_cachedFilePath, part.m_cachedFilePath);
}

TEST_F(RunlistCheckerTest, CidUrlsWithEscapesFindTheirParts)
{
    // The rows hold the Content-IDs as the package's headers wrote them; the
    // ticket's URLs escape what a URL cannot hold.
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"cid:page one.pdf", "cid:page%20one.pdf"},
        {L"cid:Gr\u00F6\u00DFe.pdf", "cid:Gr%C3%B6%C3%9Fe.pdf"},
        {L"cid:escaped%20id.pdf", "cid:escaped%20id.pdf"},
    };
    for (const auto& [contentId, url] : cases)
    {
        SCOPED_TRACE(url);
        ContentTableRecord part;
        part.m_queueEntryId = m_entry;
        part.m_remoteUrl = contentId;
        part.m_cachedFilePath = L"/var/cache/part.pdf";
        part.m_cacheState = 1;
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&part));

        ASSERT_EQ(Run(Ticket(Leaves({{url, "", "Run=\"r1\""}}))), 0);
        const std::vector<ContentTableRecord> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].m_runId, L"r1");
        EXPECT_TRUE(Notifications().empty());
        // Removed so that the next case finds just its own part and the count of 1 holds.
        CDataAccessProvider::GetInstance()->GetContentDataProvider()->DeleteRecord(rows[0].m_contentId);
    }
    // An escape names its character only: another part is not taken for it.
    ContentTableRecord other;
    other.m_queueEntryId = m_entry;
    // A plus sign means a space in form data but not here: %20 decodes to a space, which does not
    // match this id.
    other.m_remoteUrl = L"cid:page+one.pdf";
    other.m_cachedFilePath = L"/var/cache/other.pdf";
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&other));
    EXPECT_EQ(Run(Ticket(Leaves({{"cid:page%20one.pdf", "", "Run=\"r1\""}}))), -200);
}

TEST_F(RunlistCheckerTest, RelativeUrlsAreReadAgainstTheDirectoryAndAbsoluteOnesAreNot)
{
    CLoopbackFtpServer ftp((s_folder / "served").string());
    ASSERT_NE(ftp.Port(), 0);
    const std::string directory = ftp.Url("bob:tolvexirb", "");
    // r0 takes the Directory of the root, r1 is absolute and ignores it, and r2 has one of its own
    // whose trailing slash must not be doubled in the joined URL.
    const std::string parts = Leaves({{"local.pdf", "", "Run=\"r0\""},
                                      {Served("local.pdf"), "", "Run=\"r1\""},
                                      {"local.pdf", "", "Run=\"r2\" Directory=\"" + directory + "/\""}});
    CLogCapture log;

    ASSERT_EQ(Run(Ticket(parts, "Directory=\"" + directory + "\"")), 0);

    // The walk writes the completed URL back into the ticket, so readers after it need no
    // Directory.
    EXPECT_EQ(Narrow(RunListPart(0).GetFileURL()), directory + "/local.pdf");
    EXPECT_EQ(Narrow(RunListPart(1).GetFileURL()), Served("local.pdf"));
    EXPECT_EQ(Narrow(RunListPart(2).GetFileURL()), directory + "/local.pdf");
    const JDF::JDFRunList root = m_node.GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any);
    // Gone from the root and from r2, since the file URLs are now complete without it.
    EXPECT_FALSE(root.HasAttribute(L"Directory"));
    EXPECT_FALSE(RunListPart(2).HasAttribute(L"Directory"));
    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const ContentTableRecord& row : rows)
        EXPECT_EQ(Contents(row.m_cachedFilePath), "%PDF local");
    EXPECT_FALSE(log.Contains(L"tolvexirb"));
}

TEST_F(RunlistCheckerTest, APreviewStandsInForTheOnlyFileAndAFailedOneFallsBackToTheFile)
{
    m_http.Add("/preview.png", "PNG");
    m_http.Add("/a.pdf", "%PDF a");
    m_http.Add("/b.pdf", "%PDF b");

    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/a.pdf"), "", "Run=\"r0\""}}), "", m_http.Url("/preview.png"))), 0);
    std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // State 0 marks the file as not fetched. The row already holds the path it would get, but
    // nothing is there and the server saw no request for it.
    EXPECT_EQ(rows[0].m_cacheState, 0);
    EXPECT_EQ(Narrow(rows[0].m_previewRemoteUrl), m_http.Url("/preview.png"));
    EXPECT_EQ(fs::path(rows[0].m_previewCachedFilePath), JobFolder() / "preview.png");
    EXPECT_EQ(fs::path(rows[0].m_cachedFilePath), JobFolder() / "a.pdf");
    EXPECT_EQ(Contents(JobFolder() / "preview.png"), "PNG");
    EXPECT_FALSE(fs::exists(JobFolder() / "a.pdf"));
    const auto fetched = m_http.Targets();
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "/a.pdf"), 0);

    // The placeholder preview is no preview, a preview that cannot be had
    // leaves the file itself to be fetched now, and so do several leaves:
    // the printer takes a preview as one job, never as several.
    const std::string one = Leaves({{m_http.Url("/a.pdf"), "", "Run=\"r0\""}});
    const std::string two = one + Leaves({{m_http.Url("/b.pdf"), "", "Run=\"r1\""}});
    // Counts over the whole test, since the server keeps its list of requests; the loop therefore
    // compares the number before and after a walk.
    auto previewFetches = [this] {
        const std::vector<std::string> targets = m_http.Targets();
        return std::count(targets.begin(), targets.end(), "/preview.png");
    };
    const struct
    {
        // A reference to one of the two strings above, which outlive the array.
        const std::string& parts;
        std::string preview;
        std::vector<std::string> files;
    } cases[] = {{one, m_http.Url("/aaa.pdf"), {"%PDF a"}},
                 {one, m_http.Url("/absent.png"), {"%PDF a"}},
                 {two, m_http.Url("/preview.png"), {"%PDF a", "%PDF b"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preview + " for " + std::to_string(c.files.size()) + " leaves");
        // All cases use the same entry, so the rows have to be cleared between them. The job
        // folder is not, which is why contents are compared and not file names.
        ASSERT_TRUE(TestDatabase::ResetTables());
        const auto previewsBefore = previewFetches();
        ASSERT_EQ(Run(Ticket(c.parts, "", c.preview)), 0);
        rows = Rows();
        ASSERT_EQ(rows.size(), c.files.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].m_cacheState, 1);
            EXPECT_TRUE(rows[i].m_previewCachedFilePath.empty());
            EXPECT_EQ(Contents(rows[i].m_cachedFilePath), c.files[i]);
        }
        // In the last case the preview could be had, but with two leaves it must not even be
        // requested.
        EXPECT_EQ(previewFetches(), previewsBefore);
    }
}

TEST_F(RunlistCheckerTest, AFailureInANestedRunListIsReportedAtEveryLevelAboveIt)
{
    m_http.Add("/one.pdf", "%PDF one");
    // A part without a file of its own holds three leaves; the one in the middle asks for a path
    // the server does not have.
    const std::string middle = "<RunList Run=\"doc\">" +
                               Leaves({{m_http.Url("/one.pdf"), "", "Run=\"r0\""},
                                       {"http://user:pw@127.0.0.1:" + std::to_string(m_http.Port()) + "/gone.pdf", "",
                                        "Run=\"r1\""},
                                       {m_http.Url("/one.pdf"), "", "Run=\"r2\""}}) +
                               "</RunList>";
    CLogCapture log;

    EXPECT_EQ(Run(Ticket(middle)), -200);

    const std::vector<ContentTableRecord> rows = Rows();
    // The walk stops at r1. r2 names the same URL as r0 and would have had a row of its own had it
    // been reached.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_runId, L"r0");
    const std::vector<JDF::KElement> notifications = Notifications();
    ASSERT_EQ(notifications.size(), 2u);
    // The middle level names its failing leaf, the top level the middle
    // part, which has no file of its own.
    EXPECT_EQ(Narrow(notifications[0].GetElement(L"Comment").GetText()),
              "IDS_INFO_RUNLIST_CHECKERhttp://127.0.0.1:" + std::to_string(m_http.Port()) + "/gone.pdf");
    EXPECT_EQ(notifications[1].GetElement(L"Comment").GetText(), L"IDS_INFO_RUNLIST_CHECKER");
    EXPECT_TRUE(log.Contains(L"Downloader failed to get the content file to the local disk"));
    EXPECT_FALSE(log.Contains(L"user:pw"));
}

TEST_F(RunlistCheckerTest, FileNamesFromTheTicketStayInsideTheJobFolder)
{
    m_http.Add("/x.pdf", "%PDF x");
    ASSERT_EQ(Run(Ticket(Leaves({{m_http.Url("/x.pdf"), "../../escaped.pdf", "Run=\"r0\""}}))), 0);
    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Of ../../escaped.pdf just the last component is used.
    EXPECT_EQ(fs::path(rows[0].m_cachedFilePath), JobFolder() / "escaped.pdf");
    // Two levels up from download/<entry> is the suite's folder and one level up is download; the
    // file must be in neither.
    EXPECT_FALSE(fs::exists(s_folder / "escaped.pdf"));
    EXPECT_FALSE(fs::exists(s_folder / "download" / "escaped.pdf"));
}

TEST_F(RunlistCheckerTest, AnHttpUrlsQueryAndFragmentAreNoPartOfItsFileName)
{
    // The server is given the target with its query, so %2F must be sent undecoded and the
    // fragment not at all, or the fetch finds nothing.
    m_http.Add("/signed/page.pdf?token=a%2Fb&expires=1", "%PDF signed");
    const std::string url = m_http.Url("/signed/page.pdf") + "?token=a%2Fb&amp;expires=1#view=fit";
    ASSERT_EQ(Run(Ticket(Leaves({{url, "", "Run=\"r0\""}}))), 0);
    const std::vector<ContentTableRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fs::path(rows[0].m_cachedFilePath), JobFolder() / "page.pdf");
}

TEST_F(RunlistCheckerTest, AJobFolderThatCannotBeMadeFailsTheStep)
{
    m_http.Add("/x.pdf", "%PDF x");
    const std::string ticket = Ticket(Leaves({{m_http.Url("/x.pdf"), "", "Run=\"r0\""}}));
    // A file where the job folder should be.
    fs::create_directories(JobFolder().parent_path());
    // A regular file with the job folder's name keeps the directory from being created.
    std::ofstream(JobFolder()) << "in the way";
    EXPECT_EQ(Run(ticket), -200);
    // A queue entry id that is no plain name.
    m_entry = L"../outside";
    EXPECT_EQ(Run(ticket), -200);
    EXPECT_FALSE(fs::exists(s_folder / "outside"));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RunlistCheckerTest, TicketsWithoutUsableRunListFail)
{
    CLogCapture log;
    // Has no parts and no LayoutElement at all. This is turned down before any leaf is walked,
    // hence -1 and not the -200 of a failed fetch.
    const std::string noLayout = std::string("<JDF xmlns=\"") + JDF_NS +
                                 "\" ID=\"n1\" Type=\"DigitalPrinting\" Status=\"Waiting\" Version=\"1.3\">"
                                 "<ResourcePool><RunList ID=\"rl\" Class=\"Parameter\" Status=\"Available\"/>"
                                 "</ResourcePool><ResourceLinkPool><RunListLink rRef=\"rl\" Usage=\"Input\"/>"
                                 "</ResourceLinkPool></JDF>";
    EXPECT_EQ(Run(noLayout), -1);
    EXPECT_TRUE(log.Contains(L"RunlistChecker::Process - RunListReady() failed"));

    // A leaf without a file URL is nothing to fetch.
    const std::string noUrl = Ticket("<RunList Run=\"r0\"><LayoutElement><FileSpec UserFileName=\"x\"/>"
                                     "</LayoutElement></RunList>");
    // The FileSpec has a user file name but no URL: the leaf is skipped without an error and gets
    // no row.
    EXPECT_EQ(Run(noUrl), 0);
    EXPECT_TRUE(Rows().empty());
}

// A plain TEST, since the function is called on the class and needs neither the folder nor the job
// store.
TEST(RunlistCheckerSchemeTest, SchemesAreReadFromTheBeginningOfTheUrl)
{
    const std::vector<std::pair<std::wstring, int>> cases = {
        {L"http://h/x.pdf", SCHEME_HTTP},  {L"HTTP://h/x.pdf", SCHEME_HTTP}, {L"ftp://h/x.pdf", SCHEME_FTP},
        {L"file:///x.pdf", SCHEME_FILE},   {L"soap://h/x.pdf", SCHEME_SOAP}, {L"/data/x.pdf", SCHEME_FILE},
        {L"\\\\server\\x.pdf", SCHEME_FILE}, {L"cid:part@host/x", SCHEME_NONE},
        {L"sub/x.pdf", SCHEME_NONE},       {L"cid:x?u=http://h/", SCHEME_NONE},
        {L"https://h/x.pdf", SCHEME_NONE}, {L"", SCHEME_NONE},
    };
    for (const auto& [url, scheme] : cases)
        EXPECT_EQ(CRunlistChecker::GetSchemeType(url), scheme) << JDF::WString(url).GetUTF8String();
}
