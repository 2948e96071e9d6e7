#include "SubmitQueueProcessor.h"
#include "JMFErrorAnswer.h"
#include "LoopbackHttpFileServer.h"
#include "Polling.h"
#include "RecordingTicketController.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DatabaseConnection.h"
#include "TestJobStore.h"

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <wx/socket.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("submit-" + std::to_string(getpid()));
const std::wstring NO_DEVICE = L"ZQL DOR Urezizezo";

std::wstring Job(const std::wstring& jobID, const std::wstring& extra = L"")
{
    return L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"" + jobID +
           L"\" JobPartID=\"P1\" Status=\"Waiting\" Version=\"1.3\"><ResourcePool>"
           L"<Device ID=\"dev\" Class=\"Implementation\" Status=\"Available\" DeviceID=\"TicketPrinter\"/>"
           L"</ResourcePool><ResourceLinkPool>" +
           extra + L"</ResourceLinkPool></JDF>";
}

struct SSubmission
{
    std::wstring params = L"<QueueSubmissionParams ReturnURL=\"http://u:pw@host/ret\" ReturnJMF=\"http://host/jmf\"/>";
    std::wstring filter;
};

class SubmitQueueProcessorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        wxSocketBase::Initialize();
        ASSERT_TRUE(TestDatabase::UseForJobStore(PROCESS_DIR));
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        ConfigStore::SetStringAttribute("DownloadPath/Path", (PROCESS_DIR / "download").wstring());
    }
    static void TearDownTestSuite()
    {
        CDataAccessProvider::DeleteInstance();
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::ResetTables());
        ConfigStore::SetIntAttribute("Allow/Duplicate", 0);
    }

    // One SubmitQueueEntry command and its Response.
    struct SExchange
    {
        JDF::JDFDoc request;
        JDF::JDFDoc answerDoc;
        JDF::JDFResponse answer;
        // The package's file list as the processor left it.
        std::vector<std::wstring> filesLeft;
    };

    // Runs one SubmitQueueEntry command through a new processor; the
    // Response stays in m_answer.
    int Submit(const SSubmission& submission, const std::wstring& device, bool isMime, JDF::WString jdf = L"",
               JDF::MIMEMessage* package = nullptr, std::vector<std::wstring> files = {})
    {
        SExchange exchange;
        const int result = SubmitInto(exchange, submission, device, isMime, jdf, package, std::move(files));
        m_request = exchange.request;
        m_answerDoc = exchange.answerDoc;
        m_answer = exchange.answer;
        m_filesLeft = exchange.filesLeft;
        return result;
    }

    // The same, with the exchange kept by the caller (one per thread).
    int SubmitInto(SExchange& exchange, const SSubmission& submission, const std::wstring& device, bool isMime,
                   JDF::WString jdf = L"", JDF::MIMEMessage* package = nullptr, std::vector<std::wstring> files = {})
    {
        const std::wstring jmf = L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"FrontEnd\" "
                                 L"TimeStamp=\"2026-01-01T00:00:00\" Version=\"1.3\"><Command ID=\"c1\" "
                                 L"Type=\"SubmitQueueEntry\">" +
                                 submission.params + submission.filter + L"</Command></JMF>";
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(JDF::WString(jmf)));
        exchange.request = parser.GetDocument();
        JDF::JDFMessage command = exchange.request.GetJMFRoot().GetElement(L"Command");

        exchange.answerDoc = JDF::JDFDoc(JDF::JDFDoc::DocType_JMF);
        JDF::JDFJMF root = exchange.answerDoc.GetJMFRoot();
        root.init();
        exchange.answer = root.AppendResponse(JDF::WString(L"SubmitQueueEntry"));
        exchange.answer.SetReturnCode(0);

        CSubmitQueueProcessor processor(&m_controller);
        std::wstring deviceID = device;
        std::wstring sender = L"FrontEnd";
        processor.Init(deviceID, sender, command);
        if (isMime)
            processor.AddMimeComponents(jdf, files, package);
        const int result = processor.Process(exchange.answer, isMime);
        exchange.filesLeft = files;
        return result;
    }

    // A package of a JMF part, a JDF part and one part per content.
    static std::unique_ptr<JDF::MIMEMessage> Package(const std::vector<std::pair<std::wstring, std::wstring>>& contents)
    {
        auto body = new JDF::MIMEMultiPart(L"related");
        body->addBodyPart(new JDF::MIMEBasicPart());
        body->addBodyPart(new JDF::MIMEBasicPart());
        for (const auto& [contentID, disposition] : contents)
        {
            auto part = new JDF::MIMEBasicPart();
            part->setContentID(contentID);
            part->setContentDispParams(disposition);
            body->addBodyPart(part);
        }
        auto message = std::make_unique<JDF::MIMEMessage>();
        message->setBody(body);
        return message;
    }

    static ITicketDataProvider* Tickets() { return CDataAccessProvider::GetInstance()->GetTicketDataProvider(); }
    static std::list<std::wstring> AllEntries() { return Tickets()->GetAllQueueEntryIDs(); }
    static std::vector<ContentTableRecord> Contents(const std::wstring& id)
    {
        std::vector<ContentTableRecord> records;
        CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(id, records);
        return records;
    }
    static TicketTableRecord Row(const std::wstring& id)
    {
        TicketTableRecord record;
        EXPECT_TRUE(Tickets()->GetTicketRecord(id, &record));
        return record;
    }
    // The table's rows as another program sees them.
    static std::string RowCount(const std::string& table)
    {
        CDatabaseConnection other(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
        CSqlRows rows;
        if (!other.ExecuteSqlQuery(CSqlStatement("SELECT COUNT(*) FROM " + table), &rows) || rows.rows.empty() ||
            !rows.rows[0][0])
            return "?";
        return *rows.rows[0][0];
    }
    std::wstring Comment() const
    {
        return m_answer.GetNotification(0).GetElement(L"Comment").GetText();
    }

    CRecordingTicketController m_controller;
    JDF::JDFDoc m_request;
    JDF::JDFDoc m_answerDoc;
    JDF::JDFResponse m_answer;
    std::vector<std::wstring> m_filesLeft;
};

TEST_F(SubmitQueueProcessorTest, MimePackageStoresTicketAndContentRowsAndAnswersTheEntry)
{
    auto package = Package({{L"<a.pdf@front>", L"attachment; filename=a.pdf; size=10"}, {L"", L""}});
    const int result = Submit(SSubmission(), L"Printer1", true, Job(L"J1"), package.get(), {L"/cache/1", L"/cache/2"});

    EXPECT_EQ(0, result);
    EXPECT_EQ(0, m_answer.GetReturnCode());
    const std::list<std::wstring> ids = AllEntries();
    ASSERT_EQ(1u, ids.size());
    const std::wstring id = ids.front();

    const TicketTableRecord row = Row(id);
    EXPECT_EQ(Job(L"J1"), row.m_jdf);
    EXPECT_EQ(L"Printer1", row.m_holdDeviceId);
    EXPECT_EQ(L"FrontEnd", row.m_senderId);
    EXPECT_EQ(L"http://host/ret", row.m_uploadUrl);
    EXPECT_EQ(L"http://host/jmf", row.m_jmfReturnUrl);
    EXPECT_EQ(L"J1", row.m_jobId);
    EXPECT_EQ(L"P1", row.m_jobPartId);
    EXPECT_GE(row.m_submissionTime.m_year, 2020);
    EXPECT_GE(row.m_submissionTime.m_month, 1);

    const std::vector<ContentTableRecord> contents = Contents(id);
    ASSERT_EQ(2u, contents.size());
    std::map<std::wstring, ContentTableRecord> byUrl;
    for (const auto& record : contents)
        byUrl[record.m_remoteUrl] = record;
    ASSERT_EQ(1u, byUrl.count(L"cid:a.pdf@front"));
    ASSERT_EQ(1u, byUrl.count(L"cid:3"));
    EXPECT_EQ(L"/cache/1", byUrl[L"cid:a.pdf@front"].m_cachedFilePath);
    EXPECT_EQ(L"a.pdf", byUrl[L"cid:a.pdf@front"].m_displayName);
    EXPECT_EQ(L"/cache/2", byUrl[L"cid:3"].m_cachedFilePath);
    EXPECT_EQ(L"cid:3.pdf", byUrl[L"cid:3"].m_displayName);
    EXPECT_EQ(1, byUrl[L"cid:3"].m_cacheState);

    JDF::JDFQueueEntry entry = m_answer.GetQueueEntry(0);
    ASSERT_FALSE(entry.isNull());
    EXPECT_EQ(id, std::wstring(entry.GetQueueEntryID()));
    EXPECT_EQ(L"J1", std::wstring(entry.GetJobID()));
    EXPECT_EQ(L"P1", std::wstring(entry.GetJobPartID()));
    EXPECT_FALSE(std::wstring(entry.GetAttribute(L"SubmissionTime")).empty());
    EXPECT_TRUE(m_answer.GetQueue(0).isNull());
    EXPECT_EQ((std::vector<CRecordingTicketController::SCall>{{L"SubmitTicket", id}}), m_controller.Calls());
}

TEST_F(SubmitQueueProcessorTest, HoldDecidesStateStatusAndMessage)
{
    struct SCase
    {
        std::wstring params;
        int state;
        int status;
        std::wstring message;
        JDF::JDFQueueEntry::EnumQueueEntryStatus answered;
    };
    const SCase cases[] = {
        {L"<QueueSubmissionParams Hold=\"true\"/>", 3, 10, L"Held", JDF::JDFQueueEntry::QueueEntryStatus_Held},
        {L"<QueueSubmissionParams Hold=\"false\"/>", 2, 1, L"Waiting", JDF::JDFQueueEntry::QueueEntryStatus_Waiting},
        {L"<QueueSubmissionParams/>", 2, 1, L"Waiting", JDF::JDFQueueEntry::QueueEntryStatus_Waiting},
    };
    int n = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.params);
        SSubmission submission;
        submission.params = c.params;
        auto package = Package({});
        ASSERT_EQ(0, Submit(submission, L"Printer1", true, Job(L"H" + std::to_wstring(n++)), package.get()));
        const std::wstring id = m_answer.GetQueueEntry(0).GetQueueEntryID();
        const TicketTableRecord row = Row(id);
        EXPECT_EQ(c.state, row.m_state);
        EXPECT_EQ(c.status, row.m_status);
        EXPECT_EQ(c.message, row.m_statusMessage);
        EXPECT_EQ(c.answered, m_answer.GetQueueEntry(0).GetStatus());
    }
}

TEST_F(SubmitQueueProcessorTest, DuplicateIsAnsweredWithTheStoredEntryUnlessAllowed)
{
    auto package = Package({});
    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"D1"), package.get()));
    const std::wstring stored = AllEntries().front();
    TicketTableRecord printing;
    printing.m_status = 2;
    ASSERT_TRUE(Tickets()->UpdateTicketRecord(stored, printing));

    // A front end's retry after a lost answer learns its entry.
    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"D1"), package.get()));
    EXPECT_EQ(0, m_answer.GetReturnCode());
    JDF::JDFQueueEntry entry = m_answer.GetQueueEntry(0);
    ASSERT_FALSE(entry.isNull());
    EXPECT_EQ(stored, std::wstring(entry.GetQueueEntryID()));
    EXPECT_EQ(JDF::JDFQueueEntry::QueueEntryStatus_Running, entry.GetStatus());
    EXPECT_EQ(L"Printer1", std::wstring(entry.GetDeviceID()));
    EXPECT_EQ(L"D1", std::wstring(entry.GetJobID()));
    EXPECT_TRUE(m_answer.GetQueueEntry(1).isNull());
    EXPECT_TRUE(m_answer.GetNotification(0).isNull());
    EXPECT_EQ(1u, AllEntries().size());
    EXPECT_EQ(1u, m_controller.Calls().size());

    ConfigStore::SetIntAttribute("Allow/Duplicate", 1);
    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"D1"), package.get()));
    EXPECT_NE(stored, std::wstring(m_answer.GetQueueEntry(0).GetQueueEntryID()));
    EXPECT_EQ(2u, AllEntries().size());
    EXPECT_EQ(2u, m_controller.Calls().size());
}

// The files of a stored entry leave the request's list (they stay without
// a look in the database); those of a duplicate, which stores nothing, stay
// on it to be removed.
TEST_F(SubmitQueueProcessorTest, AStoredPackageTakesItsFilesOffTheRequestsListAndADuplicateLeavesThem)
{
    auto package = Package({{L"<a.pdf@front>", L"attachment; filename=a.pdf"}, {L"", L""}});
    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"F1"), package.get(), {L"/cache/1", L"/cache/2"}));
    ASSERT_EQ(1u, AllEntries().size());
    EXPECT_EQ(std::vector<std::wstring>(), m_filesLeft);

    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"F1"), package.get(), {L"/cache/3", L"/cache/4"}));
    EXPECT_EQ(1u, AllEntries().size());
    EXPECT_EQ((std::vector<std::wstring>{L"/cache/3", L"/cache/4"}), m_filesLeft);
}

// Eight front ends send the same job at the same moment: it is stored
// once, and every answer names that one entry.
TEST_F(SubmitQueueProcessorTest, TheSameJobFromEightSubmittersAtOnceIsStoredOnce)
{
    const int submitters = 8;
    std::vector<SExchange> exchanges(submitters);
    std::vector<int> results(submitters, -1);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < submitters; ++i)
    {
        threads.emplace_back([&, i] {
            auto package = Package({});
            ++ready;
            while (ready < submitters)
                std::this_thread::yield();
            results[i] = SubmitInto(exchanges[i], SSubmission(), L"Printer1", true, Job(L"SAME"), package.get());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::list<std::wstring> stored = AllEntries();
    ASSERT_EQ(1u, stored.size());
    for (int i = 0; i < submitters; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, results[i]);
        EXPECT_EQ(0, exchanges[i].answer.GetReturnCode());
        EXPECT_EQ(stored.front(), std::wstring(exchanges[i].answer.GetQueueEntry(0).GetQueueEntryID()));
    }
    EXPECT_EQ(1u, m_controller.Calls().size());
}

TEST_F(SubmitQueueProcessorTest, QueueIsListedOnlyForPositiveMaxEntries)
{
    auto package = Package({});
    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"Q1"), package.get()));
    SSubmission zero;
    zero.filter = L"<QueueFilter MaxEntries=\"0\"/>";
    ASSERT_EQ(0, Submit(zero, L"Printer1", true, Job(L"Q2"), package.get()));
    EXPECT_TRUE(m_answer.GetQueue(0).isNull());

    SSubmission one;
    one.filter = L"<QueueFilter MaxEntries=\"2\"/>";
    ASSERT_EQ(0, Submit(one, L"Printer1", true, Job(L"Q3"), package.get()));
    JDF::JDFQueue queue = m_answer.GetQueue(0);
    ASSERT_FALSE(queue.isNull());
    EXPECT_EQ(L"Printer1", std::wstring(queue.GetDeviceID()));
    EXPECT_EQ(L"Printer1", std::wstring(queue.GetElement(L"Device").GetAttribute(L"DeviceID")));
    ASSERT_FALSE(queue.GetQueueEntry(1).isNull());
    EXPECT_TRUE(queue.GetQueueEntry(2).isNull());
    EXPECT_EQ(JDF::JDFQueueEntry::QueueEntryStatus_Waiting, queue.GetQueueEntry(0).GetStatus());
    EXPECT_EQ(L"Printer1", std::wstring(queue.GetQueueEntry(0).GetDeviceID()));
}

TEST_F(SubmitQueueProcessorTest, RequestWithoutDeviceTakesTheTicketsDevice)
{
    auto package = Package({});
    const std::wstring link = L"<DeviceLink rRef=\"dev\" Usage=\"Input\"/>";
    ASSERT_EQ(0, Submit(SSubmission(), NO_DEVICE, true, Job(L"V1", link), package.get()));
    EXPECT_EQ(L"TicketPrinter", std::wstring(m_answer.GetQueueEntry(0).GetDeviceID()));
    EXPECT_EQ(L"TicketPrinter", Row(AllEntries().front()).m_holdDeviceId);

    ASSERT_EQ(0, Submit(SSubmission(), L"Printer1", true, Job(L"V2", link), package.get()));
    EXPECT_EQ(L"Printer1", std::wstring(m_answer.GetQueueEntry(0).GetDeviceID()));

    // A ticket that writes JDF with a prefix names its device all the same.
    std::wstring prefixed = Job(L"V3", link);
    prefixed.replace(prefixed.find(L"xmlns="), 6, L"xmlns:jdf=");
    for (size_t at = prefixed.find(L'<'); at != std::wstring::npos; at = prefixed.find(L'<', at + 1))
        prefixed.insert(prefixed[at + 1] == L'/' ? at + 2 : at + 1, L"jdf:");
    ASSERT_EQ(0, Submit(SSubmission(), NO_DEVICE, true, prefixed, package.get()));
    EXPECT_EQ(L"TicketPrinter", std::wstring(m_answer.GetQueueEntry(0).GetDeviceID()));
}

TEST_F(SubmitQueueProcessorTest, RefusalsStoreNothingAndSkipTheController)
{
    auto noFile = Package({{L"<a>", L""}});
    auto empty = Package({});
    EXPECT_EQ(8, Submit(SSubmission(), L"Printer1", true, L"<JDF", empty.get()));
    EXPECT_EQ(JMF_RC_UNKNOWN_PARAMETER, m_answer.GetReturnCode());
    EXPECT_EQ(L"Invalid parameters", std::wstring(m_answer.GetNotification(0).GetElement(L"Error").GetElement(L"Comment").GetText()));

    EXPECT_EQ(1, Submit(SSubmission(), L"Printer1", true, Job(L"R1"), noFile.get(), {}));
    EXPECT_EQ(JMF_RC_GENERAL_ERROR, m_answer.GetReturnCode());
    EXPECT_TRUE(m_answer.GetQueueEntry(0).isNull());

    SSubmission https;
    https.params = L"<QueueSubmissionParams URL=\"https://user:secret@host/job.jdf\"/>";
    EXPECT_NE(0, Submit(https, L"Printer1", false));
    EXPECT_EQ(JMF_RC_UNKNOWN_PARAMETER, m_answer.GetReturnCode());
    EXPECT_EQ(L"IDS_FAIL_DNLOD_JDF_FILE_FRM https://host/job.jdf IDS_REJ_SUBMIT_QUERY_CMD", Comment());

    SSubmission missing;
    missing.params = L"<QueueSubmissionParams URL=\"" + (PROCESS_DIR / "none.jdf").wstring() + L"\"/>";
    EXPECT_EQ(1, Submit(missing, L"Printer1", false));
    EXPECT_EQ(JMF_RC_UNKNOWN_PARAMETER, m_answer.GetReturnCode());

    // A column the table cannot hold fails the store, in the row or in a
    // content row.
    auto package = Package({});
    EXPECT_EQ(1, Submit(SSubmission(), L"Printer1", true, Job(std::wstring(300, L'J')), package.get()));
    EXPECT_EQ(JMF_RC_GENERAL_ERROR, m_answer.GetReturnCode());
    EXPECT_TRUE(m_answer.GetQueueEntry(0).isNull());
    auto longName = Package({{L"<a>", L"attachment; filename=a.pdf"},
                             {L"<b>", L"attachment; filename=" + std::wstring(70000, L'b')}});
    EXPECT_EQ(1, Submit(SSubmission(), L"Printer1", true, Job(L"R2"), longName.get(), {L"/cache/a", L"/cache/b"}));
    EXPECT_EQ(JMF_RC_GENERAL_ERROR, m_answer.GetReturnCode());
    EXPECT_TRUE(m_answer.GetQueueEntry(0).isNull());

    EXPECT_TRUE(AllEntries().empty());
    EXPECT_TRUE(Contents(L"1").empty());
    EXPECT_EQ("0", RowCount("CONTENT"));
    EXPECT_TRUE(m_controller.Calls().empty());
}

TEST_F(SubmitQueueProcessorTest, JdfByUrlIsDownloadedAndStored)
{
    const fs::path source = PROCESS_DIR / "source";
    fs::create_directories(source);
    ConfigStore::SetStringAttribute("Content/LocalSourceRoots", source.wstring());
    std::wofstream(source / "job.jdf") << Job(L"U1");
    std::wofstream(source / "job2.jdf") << Job(L"U2");
    CLoopbackHttpFileServer server;
    std::string body;
    for (wchar_t c : Job(L"U3"))
        body += static_cast<char>(c);
    server.Add("/job3.jdf", body);

    const std::wstring urls[] = {
        (source / "job.jdf").wstring(),
        L"file://" + (source / "job2.jdf").wstring(),
        L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/job3.jdf",
    };
    for (const std::wstring& url : urls)
    {
        SCOPED_TRACE(url);
        SSubmission submission;
        submission.params = L"<QueueSubmissionParams URL=\"" + url + L"\"/>";
        ASSERT_EQ(0, Submit(submission, L"Printer1", false));
        JDF::JDFQueueEntry entry = m_answer.GetQueueEntry(0);
        ASSERT_FALSE(entry.isNull());
        const TicketTableRecord row = Row(entry.GetQueueEntryID());
        EXPECT_EQ(std::wstring(entry.GetJobID()), row.m_jobId);
        EXPECT_NE(std::wstring::npos, row.m_jdf.find(L"DigitalPrinting"));
    }
    EXPECT_EQ(3u, AllEntries().size());
    EXPECT_EQ(3u, m_controller.Calls().size());
}

TEST_F(SubmitQueueProcessorTest, DownloadedJdfsStayOnlyForStoredEntriesAndNeverReplaceAnother)
{
    CLoopbackHttpFileServer server;
    const auto ascii = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    server.Add("/a/ticket.jdf", ascii(Job(L"N1")));
    server.Add("/b/ticket.jdf", ascii(Job(L"N2")));
    server.Add("/c/ticket.jdf", "<JDF this is not XML");
    server.Add("/d/ticket.jdf", ascii(Job(L"N1")));
    const fs::path jdfFolder = fs::path(ConfigStore::GetJDFDownloadPath());
    fs::remove_all(jdfFolder);
    fs::create_directories(jdfFolder);
    const struct
    {
        const char* path;
        bool stored;
    } cases[] = {{"/a/ticket.jdf", true}, {"/b/ticket.jdf", true}, {"/c/ticket.jdf", false}, {"/d/ticket.jdf", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        SSubmission submission;
        submission.params =
            L"<QueueSubmissionParams URL=\"http://127.0.0.1:" + std::to_wstring(server.Port()) +
            std::wstring(c.path, c.path + std::strlen(c.path)) + L"\"/>";
        const size_t entriesBefore = AllEntries().size();
        Submit(submission, L"Printer1", false);
        EXPECT_EQ(c.stored, AllEntries().size() == entriesBefore + 1);
    }
    std::map<std::string, std::string> kept;
    for (const auto& entry : fs::directory_iterator(jdfFolder))
    {
        std::ifstream in(entry.path());
        kept[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(entry.status().permissions() & fs::perms::others_all, fs::perms::none);
    }
    ASSERT_EQ(2u, kept.size());
    EXPECT_NE(std::string::npos, kept["ticket.jdf"].find("JobID=\"N1\""));
    EXPECT_NE(std::string::npos, kept["ticket_1.jdf"].find("JobID=\"N2\""));
}

TEST(SubmitQueueContentNameTest, QuotedFileNamesAreUnquoted)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"attachment; filename=\"christmas.pdf\"", L"christmas.pdf"},
        {L"attachment; filename=\"a \\\"b\\\" c;d.pdf\"; size=3", L"a \"b\" c;d.pdf"},
        {L"attachment; filename=a.pdf; size=10", L"a.pdf"},
        {L"attachment; filename=\"unterminated.pdf", L"unterminated.pdf"},
        {L"attachment; filename=", L""},
        {L"inline", L"cid:7.pdf"},
    };
    CSubmitQueueProcessor processor(nullptr);
    for (const auto& [params, expected] : cases)
    {
        JDF::MIMEBasicPart part;
        part.setContentDispParams(params);
        JDF::WString contentID;
        JDF::WString fileName;
        processor.GetContentIDFileName(&part, contentID, fileName, 7);
        EXPECT_EQ(expected, std::wstring(fileName)) << params;
    }
}

TEST(SubmitQueueEntryStatusTest, PrinterJobStatusMapsToQueueEntryStatus)
{
    const std::pair<int, int> cases[] = {{1, 2}, {2, 1}, {3, 1}, {4, 7}, {6, 1}, {10, 3}, {11, 7},
                                         {12, 8}, {0, 0}, {5, 0}, {9, 0}, {-1, 0}, {13, 0}};
    for (const auto& [printer, entry] : cases)
        EXPECT_EQ(entry, CSubmitQueueProcessor::GetQueueEntryStatus(printer)) << printer;
}
} // namespace

TEST_F(SubmitQueueProcessorTest, AnEntryShowsWholeOnlyOnceCommittedWithItsFilesInPlaceBefore)
{
    const fs::path gates = PROCESS_DIR / "gates";
    fs::create_directories(gates);
    ASSERT_EQ(0, setenv("JDFSVC_SUBMISSION_GATES", gates.c_str(), 1));
    const fs::path jdfFolder = fs::path(ConfigStore::GetJDFDownloadPath());
    fs::remove_all(jdfFolder);
    fs::create_directories(jdfFolder);
    CLoopbackHttpFileServer server;
    const std::wstring job = Job(L"G2");
    server.Add("/kept.jdf", std::string(job.begin(), job.end()));
    auto package = Package({{L"<a>", L""}, {L"<b>", L""}});

    const struct
    {
        std::string point;
        bool byUrl;
        std::string contentRowsWhileStopped;
    } cases[] = {{"between-rows", false, "0"}, {"after-rows", true, "2"}};
    int entries = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.point);
        std::ofstream(gates / c.point).close();
        int result = -1;
        std::thread submission([&] {
            SSubmission byUrl;
            byUrl.params = L"<QueueSubmissionParams URL=\"http://127.0.0.1:" + std::to_wstring(server.Port()) +
                           L"/kept.jdf\"/>";
            result = c.byUrl ? Submit(byUrl, L"Printer1", false)
                             : Submit(SSubmission(), L"Printer1", true, Job(L"G1"), package.get(),
                                      {L"/cache/a", L"/cache/b"});
        });
        const bool reached = WaitUntil([&] { return fs::exists(gates / (c.point + ".reached")); });
        EXPECT_TRUE(reached);
        EXPECT_EQ(std::to_string(entries), RowCount("JDFTICKET"));
        EXPECT_EQ(c.contentRowsWhileStopped, RowCount("CONTENT"));
        EXPECT_EQ(c.byUrl, fs::exists(jdfFolder / "kept.jdf")) << "the fetched JDF is in place before the commit";
        fs::remove(gates / c.point);
        submission.join();
        EXPECT_EQ(0, result);
        EXPECT_EQ(std::to_string(++entries), RowCount("JDFTICKET"));
        EXPECT_EQ("2", RowCount("CONTENT"));
    }
    EXPECT_EQ(2u, m_controller.Calls().size());
    unsetenv("JDFSVC_SUBMISSION_GATES");
}
