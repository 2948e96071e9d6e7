// Jobs, previews, download progress and media put on the job-server double
// through the machine object.

#include "DefaultDevice.h"
#include "LogCapture.h"
#include "Logger.h"
#include "MachineFactories.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "MarloMachineJob.h"
#include "MarloMachineResources.h"
#include "Polling.h"
#include "PrinterJobBook.h"
#include "ScenarioText.h"
#include "TestJobServer.h"
#include "IJDFToJobConverter.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

using namespace MachineTest;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace
{
// Runs each test against a reset job-server double through a machine that is logged in with
// Printer-1. The helpers turn files into converted jobs, load them, and flatten what the double
// recorded into name and value pairs that can be compared in one step.
class MachineLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        QvORB::Adapter::MarloDevice device = DefaultDevice();
        // These three settings come back in the imports: the margin as ImageLeft, the medium as
        // MediaUID 7 and the 2 as VerticalDups. They are scripted before the machine is created
        // and logged in.
        device.settings = StringPairs({{"DefaultLeftMargin", "0.1"}, {"DefaultMedia", "7"}, {"DefaultVDups", "2"}});
        device.workspaces = StringPairs({{"3", "Proof"}, {"1", "Default"}});
        control->setDeviceCapability(device, 0);
        machine = CreateMarloMachine(nullptr);
        // Only job events are recorded here, so the counts in these tests are not disturbed by
        // link or printer state reports.
        machine->RegisterForJobEvents(&receivers);
        std::wstring user, password;
        std::list<std::wstring> devices{L"Printer-1"};
        ASSERT_TRUE(machine->Login(user, password, devices));
    }
    // Several tests delete the machine and create another. The member must then hold the new
    // handle or null, or this would delete the old one twice.
    void TearDown() override { delete machine; }

    // A content file of the entry in its job folder of the download folder.
    static wxFileName ContentFile(const std::string& entry, const std::string& name)
    {
        const std::filesystem::path folder = DownloadFolder() / entry;
        // Not an error if the folder is already there, as with the second file of the same entry.
        std::filesystem::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(folder / name) << "RTL";
        return wxFileName(wxString((folder / name).string()));
    }

    // The fixture ticket converted for the files (a preview job without).
    IDeviceJob* Convert(const std::vector<wxFileName>& files, const std::wstring& entry = L"Q1",
                        const std::wstring& previewPath = L"/data/cache/1234_56.gif")
    {
        JDF::JDFParser parser;
        // A plain expectation, because GoogleTest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(parser.Parse(JDF::WString(std::wstring(TEST_DATA_DIR L"/simple-job.jdf"))));
        JDF::JDFNode node = parser.GetDocument().GetJDFRoot();
        ContentFileMap map;
        // The files get the run ids run-0, run-1 and so on, in the order given.
        for (size_t i = 0; i < files.size(); ++i)
            AddContentFile(map, files[i], L"run-" + std::to_wstring(i));
        std::unique_ptr<IJDFToJobConverter> converter(CreateJDFToMarloJobConverter());
        // Keeps the converter's printing out of the test output. GoogleTest allows one capture at
        // a time, so this one must end before Load starts its own, as it does in
        // Load(Convert(...)).
        testing::internal::CaptureStdout();
        // The job outlives the converter, which goes at the end of this function. An empty file
        // list turns the flag before the map to false, which together with the preview path gives
        // the preview job.
        IDeviceJob* job = converter->ConvertJDFToMachineJob(node, entry, L"sender", false, !files.empty(), map,
                                                            previewPath);
        testing::internal::GetCapturedStdout();
        return job;
    }

    // Hands the job over: the machine deletes it when the load ends, so no test deletes or reads a
    // job after passing it in.
    bool Load(IDeviceJob* job, std::wstring entry = L"Q1")
    {
        testing::internal::CaptureStdout();
        const bool loaded = machine->LoadJob(job, entry);
        testing::internal::GetCapturedStdout();
        return loaded;
    }

    // Keeps the order of the properties, so comparing the pairs checks their sequence as well as
    // their values.
    static Pairs PropertiesOf(const QvJobServerDouble::ImportRecord& record)
    {
        Pairs pairs;
        for (CORBA::ULong i = 0; i < record.properties.length(); ++i)
            pairs.emplace_back(record.properties[i].name.in(), record.properties[i].value.in());
        return pairs;
    }

    // What the job server was asked to do since the last reset, oldest first, with each call's
    // arguments joined by "|". Imports are not in this list; they are read through imports().
    Pairs Calls()
    {
        QvJobServerDouble::CallRecordSequence_var calls = control->calls();
        Pairs pairs;
        for (CORBA::ULong i = 0; i < calls->length(); ++i)
            pairs.emplace_back(calls[i].operation.in(), calls[i].arguments.in());
        return pairs;
    }

    // The UpdatePercentageRTLDownloaded calls, a withdrawal's among them.
    Pairs DownloadProgressCalls()
    {
        // Keeps the order of the calls. A withdrawal is one with the percentage -1, for example
        // "8|-1|false" for printer job 8.
        Pairs progress;
        for (const auto& call : Calls())
            if (call.first == "UpdatePercentageRTLDownloaded")
                progress.push_back(call);
        return progress;
    }

    bool HasConsumptionRecord(int deviceJobId)
    {
        return MarloMachineOf(machine)->KnowsPrinterJob(deviceJobId);
    }

    // What every import of the fixture carries after the converter's and
    // the file's path.
    static Pairs FileDefaults(const std::string& jobName)
    {
        // The margin of 0.1 is written with 17 significant digits, which gives
        // 0.10000000000000001. MediaUID 7 is the printer's default medium, so this list fits only
        // jobs that name no known product.
        return {{"MediaUID", "7"},        {"ImageLeft", "0.10000000000000001"},
                {"ImageRight", "0"},      {"ImageTop", "0"},
                {"ImageBottom", "0"},     {"VerticalDups", "2"},
                {"VerticalDupSpace", "0"}, {"HorizontalDups", "0"},
                {"HorizontalDupSpace", "0"}, {"CustomCuringLevel", "0"},
                {"Function", "1"},        {"WorkspaceID", "0"},
                {"JobName", jobName}};
    }

    CWorkingFolder folder;
    QvJobServerDouble::Control_var control;
    CRecordingReceivers receivers;
    IMachine* machine = nullptr;
};

// The length has to be set before the elements are filled in, because indexing a CORBA sequence
// does not make it grow.
QvJobServerDouble::ShortSequence Ids(std::initializer_list<CORBA::Short> ids)
{
    QvJobServerDouble::ShortSequence sequence;
    sequence.length(static_cast<CORBA::ULong>(ids.size()));
    CORBA::ULong i = 0;
    for (CORBA::Short id : ids)
        sequence[i++] = id;
    return sequence;
}

// The first list is taken by value and extended, so the caller's own list can be used again for
// the next file.
Pairs Join(Pairs first, const Pairs& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A converted job of one file that tells when it is deleted.
class CWatchedJob : public CMarloMachineJob
{
public:
    // Fills by hand the fields a conversion would set. The count of 1 and the two one-element
    // arrays must agree. The flag is held by reference, so the test's variable has to outlive the
    // job.
    CWatchedJob(const std::wstring& entry, const wxFileName& file, bool preview, bool& gone) : m_gone(gone)
    {
        m_queueEntryId = entry;
        m_properties = {{"EnableFastImport", preview ? "true" : "false"}, {"Copies", "1"}};
        m_contentFileCount = 1;
        m_contentFiles.reset(new wxFileName[1]);
        m_contentFiles[0] = file;
        m_runIds.reset(new std::wstring[1]);
        m_isPreview = preview;
    }
    // The one sign a test gets of the deletion, since it may not look at the job once it has been
    // handed over.
    ~CWatchedJob() override { m_gone = true; }

private:
    bool& m_gone;
};
} // namespace

TEST_F(MachineLoadingTest, AConvertedJobIsImportedWithItsPropertiesInTheJobServersOrder)
{
    // A PDF on purpose: the path sent to the job server keeps .pdf, while the job name and the
    // staging name become ab12.rtl.
    const wxFileName file = ContentFile("Q1", "ab12.pdf");
    ASSERT_TRUE(Load(Convert({file})));

    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 1u);
    const Pairs converted = {{"EnableFastImport", "false"},
                             {"Copies", "2"},
                             {"Url", "http://www.zql-printers.example/"},
                             {"PathToRTL", file.GetFullPath().ToStdString()}};
    // One comparison for the whole list: first the converter's pairs, then the path, then the
    // defaults. A property that is added, lost or moved fails here.
    EXPECT_EQ(PropertiesOf(imports[0]), Join(converted, FileDefaults("ab12.rtl")));
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(imports[0].counts.firstDropSize[i], 0);
        EXPECT_EQ(imports[0].counts.secondDropSize[i], 0);
        EXPECT_EQ(imports[0].counts.thirdDropSize[i], 0);
    }
    EXPECT_EQ(Calls(), (Pairs{{"StagingBegun", "ab12.rtl|0|"}}));

    // The id is whatever the double assigned. The same id must then be known to the machine and
    // stand in the job map file beside Q1.
    const int id = imports[0].assignedId;
    EXPECT_TRUE(HasConsumptionRecord(id));
    const std::string file_text = ReadFile(folder.File("PrintBridgeData.xml"));
    EXPECT_NE(file_text.find("<Id type=\"string\">Q1</Id>"), std::string::npos) << file_text;
    EXPECT_NE(file_text.find("<Id type=\"int\">" + std::to_string(id) + "</Id>"), std::string::npos) << file_text;
}

TEST_F(MachineLoadingTest, EachContentFileIsImportedWithOnlyItsOwnPairs)
{
    const wxFileName first = ContentFile("Q1", "part-1.rtl");
    const wxFileName second = ContentFile("Q1", "part-2.rtl");
    ASSERT_TRUE(Load(Convert({first, second})));

    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 2u);
    // The converter's pairs are the same for both files, but path and job name are not. Properties
    // gathered for part 1 must not be carried into the import of part 2.
    const Pairs converted = {{"EnableFastImport", "false"}, {"Copies", "2"}, {"Url", "http://www.zql-printers.example/"}};
    EXPECT_EQ(PropertiesOf(imports[0]),
              Join(Join(converted, {{"PathToRTL", first.GetFullPath().ToStdString()}}), FileDefaults("part-1.rtl")));
    EXPECT_EQ(PropertiesOf(imports[1]),
              Join(Join(converted, {{"PathToRTL", second.GetFullPath().ToStdString()}}), FileDefaults("part-2.rtl")));
    EXPECT_TRUE(HasConsumptionRecord(imports[0].assignedId));
    EXPECT_TRUE(HasConsumptionRecord(imports[1].assignedId));
}

TEST_F(MachineLoadingTest, AJobIsLoadedOnlyWhenEveryFileGotAPrinterJobId)
{
    const struct
    {
        const char* label;
        std::function<void(QvJobServerDouble::Control_ptr)> script;
        // How many imports the double records: a refused one, answered with 0 or -1, was still
        // made and counts as 1, while a call that fails leaves none.
        size_t imports;
    } cases[] = {
        {"id 0", [](QvJobServerDouble::Control_ptr c) { c->setImportIds(Ids({0})); }, 1},
        {"id -1", [](QvJobServerDouble::Control_ptr c) { c->setImportIds(Ids({-1})); }, 1},
        {"import fails", [](QvJobServerDouble::Control_ptr c) { c->failNext("Import"); }, 0},
        // The staging is announced before the import: a failed staging
        // leaves nothing imported.
        {"staging fails", [](QvJobServerDouble::Control_ptr c) { c->failNext("StagingBegun"); }, 0},
    };
    for (const auto& c : cases)
    {
        // Clears the record and the answers scripted by the case before, so the import count is
        // that of this case alone.
        control->reset();
        c.script(control);
        CLogCapture log;
        EXPECT_FALSE(Load(Convert({ContentFile("Q1", "a.rtl")}))) << c.label;
        EXPECT_TRUE(log.Contains(L"Marlo Job ID not valid")) << c.label;
        QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
        EXPECT_EQ(imports->length(), c.imports) << c.label;
        // No pair was ever recorded, so the job map file must not even have been created.
        EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeData.xml"))) << c.label;
    }

    // A refused first file: the second is not imported, the job not loaded.
    control->reset();
    // The 9 is meant for the second file. If the load went on after the refusal, job 9 would
    // become known and the last check would fail.
    control->setImportIds(Ids({0, 9}));
    EXPECT_FALSE(Load(Convert({ContentFile("Q1", "a.rtl"), ContentFile("Q1", "b.rtl")})));
    EXPECT_EQ(QvJobServerDouble::ImportRecordSequence_var(control->imports())->length(), 1u);
    EXPECT_FALSE(HasConsumptionRecord(9));
}

TEST_F(MachineLoadingTest, AFileRefusedAfterOthersWithdrawsThePrinterJobsAlreadyImported)
{
    // The first two files get the ids 8 and 9 and the third is refused with 0. That makes three
    // imports for four files, since d.rtl is never tried.
    control->setImportIds(Ids({8, 9, 0}));
    const std::vector<wxFileName> files = {ContentFile("Q1", "a.rtl"), ContentFile("Q1", "b.rtl"),
                                           ContentFile("Q1", "c.rtl"), ContentFile("Q1", "d.rtl")};
    EXPECT_FALSE(Load(Convert(files)));

    EXPECT_EQ(QvJobServerDouble::ImportRecordSequence_var(control->imports())->length(), 3u)
        << "nothing after the refused file";
    // One withdrawal for each import that had succeeded, in the order of the imports. The refused
    // file has no printer job to take back.
    EXPECT_EQ(DownloadProgressCalls(), (Pairs{{"UpdatePercentageRTLDownloaded", "8|-1|false"},
                                {"UpdatePercentageRTLDownloaded", "9|-1|false"}}));
    EXPECT_FALSE(HasConsumptionRecord(8));
    EXPECT_FALSE(HasConsumptionRecord(9));
    // The pairs recorded for jobs 8 and 9 must go too, or events of those ids would still be
    // matched to Q1.
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")).find("Q1"), std::string::npos);
}

// The stop closes the import gate while a load of three files waits for
// the printer's answer to its second import: the third file is never
// imported, the two printer jobs are withdrawn and nothing marks the entry
// as a load cut short, so the next start imports it whole; the logout says
// so only once the load has stopped.
TEST_F(MachineLoadingTest, ALoadUnderWayAtTheStopEndsBeforeItsNextFileAndIsWithdrawn)
{
    control->setImportIds(Ids({8, 9, 10}));
    // Lets one import pass and holds the next, so the load stands still at a known point: a.rtl is
    // in, b.rtl is recorded but unanswered, c.rtl has not begun.
    control->holdNext("Import", 1);
    const std::vector<wxFileName> files = {ContentFile("Q1", "a.rtl"), ContentFile("Q1", "b.rtl"),
                                           ContentFile("Q1", "c.rtl")};
    IDeviceJob* job = Convert(files);
    CLogCapture log;
    bool loaded = true;
    std::thread load([&] { loaded = Load(job); });
    ASSERT_TRUE(WaitUntil([&] { return QvJobServerDouble::ImportRecordSequence_var(control->imports())->length() == 2; }))
        << "the second import is held";
    // Needs a thread of its own, because the logout does not return until the load has stopped,
    // and the load is held until this test releases it.
    std::thread logout([&] { machine->Logout(); });
    // The result is only noted here and asserted after the joins: leaving the test with a
    // std::thread not yet joined would end the whole process.
    const bool waited = WaitUntil([&] { return log.Contains(L"1 loads under way stop before their next file"); });
    EXPECT_FALSE(log.Contains(L"logged out for the stop")) << "not while a load still imports";
    // Lets the second import return. From here the load sees the closed gate before its third
    // file, withdraws its jobs and ends, and the logout can follow.
    control->releaseHeld();
    load.join();
    logout.join();
    ASSERT_TRUE(waited);

    EXPECT_FALSE(loaded);
    EXPECT_EQ(QvJobServerDouble::ImportRecordSequence_var(control->imports())->length(), 2u) << "no file after the stop";
    EXPECT_EQ(DownloadProgressCalls(), (Pairs{{"UpdatePercentageRTLDownloaded", "8|-1|false"},
                                {"UpdatePercentageRTLDownloaded", "9|-1|false"}}));
    EXPECT_FALSE(machine->HasJob(L"Q1"));
    // The mark of a load in progress must be gone. If it stayed, the next start would take Q1 for
    // a load that was cut short.
    EXPECT_EQ(ReadFile(folder.File("PrintBridgePrinting.xml")).find("<Load"), std::string::npos);
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")).find("Q1"), std::string::npos);
    const std::vector<std::wstring> lines = log.Messages();
    // Finds the first message that contains the text, or the end of the list. Messages are kept in
    // the order they were logged, so comparing two positions compares their times.
    const auto at = [&](const std::wstring& part) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::wstring& line) { return line.find(part) != std::wstring::npos; });
    };
    ASSERT_NE(at(L"stops before its file 3 of 3"), lines.end());
    EXPECT_LT(at(L"stops before its file 3 of 3"), at(L"logged out for the stop"));
    // The gate stays shut after the logout: a load for a new entry is refused and the number of
    // imports remains 2.
    std::wstring entry = L"Q2";
    EXPECT_FALSE(Load(Convert({ContentFile("Q2", "a.rtl")}, L"Q2"), entry)) << "no load begins after the logout";
    EXPECT_EQ(QvJobServerDouble::ImportRecordSequence_var(control->imports())->length(), 2u);
}

TEST_F(MachineLoadingTest, ALoadARestartCutShortIsWithdrawnAndMadeWholeAgain)
{
    // The earlier run imported the first of Q1's two files and ended there.
    ASSERT_TRUE(Load(Convert({ContentFile("Q1", "a.rtl")})));
    QvJobServerDouble::ImportRecordSequence_var first = control->imports();
    const int earlier = first[0].assignedId;
    // The old object goes before the book file is changed by hand, and the new one is created
    // afterwards, so that it reads the change. Null in between keeps TearDown from deleting twice.
    delete machine;
    machine = nullptr;
    // Marks Q1 as a load that began and never finished, the state a run that ended halfway would
    // leave. The temporary book is gone by the end of the statement.
    CPrinterJobBook(folder.File("PrintBridgePrinting.xml").wstring(), Logger::Initialise()).BeginLoad(L"Q1");
    machine = CreateMarloMachine(nullptr);
    machine->RegisterForJobEvents(&receivers);
    std::wstring user, password;
    std::list<std::wstring> devices{L"Printer-1"};
    ASSERT_TRUE(machine->Login(user, password, devices));
    // The job map still pairs the earlier printer job with Q1, but the mark outweighs it, so the
    // entry counts as not loaded and may be loaded again.
    EXPECT_FALSE(machine->HasJob(L"Q1")) << "the printer has only part of it";

    CLogCapture log;
    ASSERT_TRUE(Load(Convert({ContentFile("Q1", "a.rtl"), ContentFile("Q1", "b.rtl")})));
    EXPECT_TRUE(log.Contains(L"was cut short by an earlier run"));
    const Pairs calls = Calls();
    const std::pair<std::string, std::string> withdrawal{"UpdatePercentageRTLDownloaded",
                                                         std::to_string(earlier) + "|-1|false"};
    // The double was not reset in this test, so the list covers both loads; exactly one withdrawal
    // of the earlier job may be in it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), withdrawal), 1) << "the earlier printer job is withdrawn";
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    // One import from the earlier run plus the two of this load. Index 0 is the withdrawn one, 1
    // and 2 are the new ones.
    ASSERT_EQ(imports->length(), 3u) << "both files imported again";
    EXPECT_FALSE(HasConsumptionRecord(earlier));
    EXPECT_TRUE(HasConsumptionRecord(imports[1].assignedId));
    EXPECT_TRUE(HasConsumptionRecord(imports[2].assignedId));
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")).find(">" + std::to_string(earlier) + "<"),
              std::string::npos);
    EXPECT_TRUE(machine->HasJob(L"Q1"));
    // A load that succeeds takes its mark away again, so a later restart leaves the entry alone.
    EXPECT_EQ(ReadFile(folder.File("PrintBridgePrinting.xml")).find("<Load"), std::string::npos);
}

TEST_F(MachineLoadingTest, EventsSentBeforeImportReturnsReachTheirEntryAndItsFolderGoesAfterTheLastImport)
{
    QvJobServerDouble::Scenario early;
    ASSERT_TRUE(ReadScenario({"printed", "early", "files=2"}, early));
    // The scripted events are sent while the import call is still open, before the machine has
    // learned the new printer job's id from its answer. They must reach Q1 all the same.
    control->playNext(early);
    control->setAutoPrint(true);
    // Both files' imports carry the job's name, as the double groups them.
    IDeviceJob* job = Convert({ContentFile("Q1", "a.rtl"), ContentFile("Q1", "b.rtl")});
    // Set before the job is handed over. With the name taken from each file, the two imports would
    // carry a.rtl and b.rtl and not be seen as one job.
    dynamic_cast<CMarloMachineJob*>(job)->m_jobName = L"Poster";
    ASSERT_TRUE(Load(job));

    // Two import completes, then two printer jobs of five events each.
    WaitUntil([&] { return receivers.JobEvents() >= 12; }, std::chrono::seconds(20));
    // 2 import completes and 2 * 5 printing events make 12. The wait's own result is dropped,
    // because this check reports the number that did arrive.
    ASSERT_EQ(receivers.JobEvents(), 12u);
    EXPECT_EQ(receivers.JobEvent(0)->deviceJobStatus, 3);
    size_t printed = 0;
    for (size_t i = 0; i < receivers.JobEvents(); ++i)
    {
        EXPECT_EQ(receivers.JobEvent(i)->queueEntryID, L"Q1") << i;
        // Status 11 is the entry's end. Both printer jobs finish, but the receiver may see it
        // once, with the last event.
        printed += receivers.JobEvent(i)->deviceJobStatus == 11 ? 1 : 0;
    }
    EXPECT_EQ(printed, 1u) << "the entry ends once";
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 11);
    // The second file still needed the folder after the first import, so it may go only when both
    // have been taken in.
    EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "Q1"));
}

TEST_F(MachineLoadingTest, AConvertedJobGoesWhenItsLoadEndsAndItsPrinterJobsStillReachTheirEntry)
{
    control->setAutoPrint(true);
    bool printJobGone = false;
    // The flag is read right after the load returns, so the job has to be gone by then, before any
    // of its printer job's events is waited for.
    ASSERT_TRUE(Load(new CWatchedJob(L"Q1", ContentFile("Q1", "a.rtl"), false, printJobGone), L"Q1"));
    EXPECT_TRUE(printJobGone) << "nothing of the converted job stays once it is imported";

    // An import complete, then the printer job's five events.
    WaitUntil([&] { return receivers.JobEvents() >= 6; }, std::chrono::seconds(20));
    ASSERT_EQ(receivers.JobEvents(), 6u);
    // A print job's import arrives as status 3 with the text Imported, against status 5 and
    // Preview Uploaded for the preview below. The machine must remember the difference itself,
    // because the job object is gone.
    EXPECT_EQ(receivers.JobEvent(0)->deviceJobStatus, 3);
    EXPECT_EQ(receivers.JobEvent(0)->str_JDFStatus, L"Imported");
    for (size_t i = 0; i < receivers.JobEvents(); ++i)
        EXPECT_EQ(receivers.JobEvent(i)->queueEntryID, L"Q1") << i;
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 11);

    // A preview's import still reads as one once its job is gone.
    bool previewGone = false;
    ASSERT_TRUE(Load(new CWatchedJob(L"QP", ContentFile("QP", "p.gif"), true, previewGone), L"QP"));
    EXPECT_TRUE(previewGone);
    WaitUntil([&] { return receivers.JobEvents() >= 7; }, std::chrono::seconds(20));
    // At least 7 and not exactly 7: the six events of the first job and the preview's import, with
    // room for more, since the double goes on printing by itself. Index 6 is the preview's first
    // event.
    ASSERT_GE(receivers.JobEvents(), 7u);
    EXPECT_EQ(receivers.JobEvent(6)->queueEntryID, L"QP");
    EXPECT_EQ(receivers.JobEvent(6)->deviceJobStatus, 5);
    EXPECT_EQ(receivers.JobEvent(6)->str_JDFStatus, L"Preview Uploaded");
}

TEST_F(MachineLoadingTest, PreviewsAreStagedAndDownloadProgressReachesJobServerAndReceiver)
{
    // The preview job: imported from its preview image, no print file yet.
    ASSERT_TRUE(Load(Convert({}, L"QP"), L"QP"));
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 1u);
    const Pairs properties = PropertiesOf(imports[0]);
    EXPECT_EQ(properties[0], (std::pair<std::string, std::string>("EnableFastImport", "true")));
    EXPECT_EQ(properties[1], (std::pair<std::string, std::string>("PathToGIF", "/data/cache/1234_56.gif")));
    // A preview job has no content file yet, so it must not name a print file; its image goes
    // under PathToGIF instead.
    for (const auto& property : properties)
        EXPECT_NE(property.first, "PathToRTL");
    const int id = imports[0].assignedId;

    std::wstring entry = L"QP";
    control->reset();
    // The folder and the extension are dropped for the staging name, so this path and the bare
    // name below both give 1234_56.
    EXPECT_TRUE(machine->LoadPreview(L"/data/cache/1234_56.pdf", entry));
    // With an answer of 0 the call is still made, as the list of calls shows, but the machine
    // reports the preview as not loaded.
    control->setStagingAnswer(0);
    EXPECT_FALSE(machine->LoadPreview(L"1234_56", entry));
    EXPECT_EQ(Calls(), (Pairs{{"StagingBegun", "1234_56|0|DEFAULT"}, {"StagingBegun", "1234_56|0|DEFAULT"}}));

    // Clears the double's record only in part of the story: the machine still knows the printer
    // job of QP, whose id is used in the calls below.
    control->reset();
    const wxFileName content = ContentFile("QP", "print.rtl");
    testing::internal::CaptureStdout();
    machine->UpdateDownloadProgressOfJob(entry, 40, L"/cache/print.rtl");
    // 40 is a multiple of 20 and is told to the receiver; 50 leaves a remainder of 10 and is not.
    // The job server gets both.
    machine->UpdateDownloadProgressOfJob(entry, 50, L"/cache/print.rtl");
    ASSERT_EQ(receivers.JobEvents(), 1u) << "50 is no step of 20";
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 5);
    EXPECT_EQ(receivers.LastJobEvent()->str_JDFStatus, L"Content Downloading = 40");
    EXPECT_EQ(receivers.LastJobEvent()->queueEntryID, L"QP");
    // The job folder has to stay while the download is still running.
    EXPECT_TRUE(std::filesystem::exists(content.GetFullPath().ToStdString()));

    // Completion takes two calls in a fixed order: the file is moved into place first, and then
    // 100 percent is reported with the flag true. The failed download that follows is sent as -1
    // with false.
    machine->UpdateDownloadProgressOfJob(entry, 100, L"/cache/print.rtl");
    machine->UpdateDownloadProgressOfJob(entry, -1, L"/cache/print.rtl");
    testing::internal::GetCapturedStdout();
    const std::string jobId = std::to_string(id);
    EXPECT_EQ(Calls(), (Pairs{{"UpdatePercentageRTLDownloaded", jobId + "|40|false"},
                              {"UpdatePercentageRTLDownloaded", jobId + "|50|false"},
                              {"MoveRTLInPlace", jobId + "|/cache/print.rtl"},
                              {"UpdatePercentageRTLDownloaded", jobId + "|100|true"},
                              {"UpdatePercentageRTLDownloaded", jobId + "|-1|false"}}));
    // Two events for four progress updates, namely those for 40 and 100.
    ASSERT_EQ(receivers.JobEvents(), 2u) << "a failed download tells the event monitor nothing";
    EXPECT_EQ(receivers.LastJobEvent()->deviceJobStatus, 3);
    EXPECT_EQ(receivers.LastJobEvent()->str_JDFStatus, L"Imported");
    EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "QP")) << "the job folder goes at completion";
    EXPECT_TRUE(std::filesystem::exists(DownloadFolder())) << "the download folder stays";
}

TEST_F(MachineLoadingTest, PreviewAndDownloadedFilePathsReachTheJobServerAsTheFilesAreNamed)
{
    // The job server takes paths as UTF-8 bytes, whatever the name holds.
    ASSERT_TRUE(Load(Convert({}, L"QP", L"/data/cache/\u00C9preuve \u00FC.gif"), L"QP"));
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    ASSERT_EQ(imports->length(), 1u);
    // Compared byte for byte: U+00C9 becomes C3 89 and U+00FC becomes C3 BC, so a path converted
    // through a one-byte character set would fail here.
    EXPECT_EQ(PropertiesOf(imports[0])[1],
              (std::pair<std::string, std::string>("PathToGIF", "/data/cache/\xC3\x89preuve \xC3\xBC.gif")));

    control->reset();
    std::wstring entry = L"QP";
    testing::internal::CaptureStdout();
    // The same check on the second way a path travels, as an argument of MoveRTLInPlace instead of
    // an import property.
    machine->UpdateDownloadProgressOfJob(entry, 100, L"/cache/QP/\u00C9preuve \u00FC.rtl");
    testing::internal::GetCapturedStdout();
    const std::string jobId = std::to_string(imports[0].assignedId);
    EXPECT_EQ(Calls(), (Pairs{{"MoveRTLInPlace", jobId + "|/cache/QP/\xC3\x89preuve \xC3\xBC.rtl"},
                              {"UpdatePercentageRTLDownloaded", jobId + "|100|true"}}));
}

namespace
{
// A container with one media resource per product id given.
std::unique_ptr<CMarloMachineResources> Media(std::initializer_list<const wchar_t*> products,
                                              const wchar_t* name = L"Gloss vinyl")
{
    // The container is built empty and makes each resource itself, handing it out to be filled in.
    // LoadResources takes such a container over, so callers release it; DeleteResources merely
    // borrows it.
    auto resources = std::make_unique<CMarloMachineResources>();
    for (const wchar_t* product : products)
    {
        CMarloMediaRes* media = resources->CreateMarloMediaResource();
        media->m_resourceName = L"Media";
        media->m_productId = product;
        media->m_descriptiveName = name;
        media->m_width = 54;
        media->m_height = 100;
        media->m_thickness = 254;
        media->m_mediaType = 0;
    }
    return resources;
}
} // namespace

TEST_F(MachineLoadingTest, MediaAreAddedUpdatedReplacedAndDeletedOnThePrinter)
{
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), false, false));
    QvJobServerDouble::MediaSequence_var table = control->media();
    ASSERT_EQ(table->length(), 1u);
    // A reference into the sequence, good only until the table is fetched again further down. The
    // id is copied out before that, because it is compared later.
    const QvORB::PrintCap::MediaData& added = table[0];
    EXPECT_STREQ(added.name.in(), "Gloss vinyl");
    EXPECT_EQ(added.mediaType, 0);
    EXPECT_EQ(added.width, 54);
    EXPECT_EQ(added.height, 100);
    // Width and height are sent unchanged, but the thickness is scaled: 254 * 3.93700787e-05 comes
    // to just under 0.01. The check below pins down that it is not rounded up.
    EXPECT_EQ(added.thickness, 254 * 3.93700787e-05);
    EXPECT_LT(added.thickness, 0.01);
    EXPECT_EQ(added.advanceFactor, 1.0);
    EXPECT_EQ(added.heaterPercent, 100.0);
    EXPECT_EQ(added.passCount, 2);
    EXPECT_EQ(added.dryTime, 3);
    EXPECT_STREQ(added.comment.in(), "Auto Imported");
    EXPECT_STREQ(added.integrationId.in(), "Vinyl-54");
    EXPECT_EQ(added.flags, 0);
    EXPECT_EQ(added.tensionPercent, 100.0);
    const CORBA::Short vinylId = added.mediaId;
    EXPECT_NE(ReadFile(folder.File("PrintBridgeMediaData.xml")).find("Vinyl-54"), std::string::npos);

    // Known product with update-existing: rewritten under its id.
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}, L"Matte vinyl").release(), true, false));
    table = control->media();
    ASSERT_EQ(table->length(), 1u);
    EXPECT_STREQ(table[0].name.in(), "Matte vinyl");
    // Only the name may change. Under a new id, the pair in the media map file and jobs using the
    // product would point at a different medium.
    EXPECT_EQ(table[0].mediaId, vinylId);

    // Replace-all deletes every known medium first, the new one's product
    // included.
    ASSERT_TRUE(machine->LoadResources(Media({L"Paper-36"}).release(), false, false));
    // Two media are known at this point, Vinyl-54 and Paper-36. Both are deleted and Vinyl-54 is
    // then added anew, which leaves one.
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), true, true));
    table = control->media();
    ASSERT_EQ(table->length(), 1u);
    EXPECT_STREQ(table[0].integrationId.in(), "Vinyl-54");

    // A refused add records nothing.
    control->setMediaAnswers(Ids({0}));
    EXPECT_FALSE(machine->LoadResources(Media({L"Card-A3"}).release(), false, false));
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeMediaData.xml")).find("Card-A3"), std::string::npos);

    // Deleting: the caller keeps the container; an unknown product changes
    // nothing.
    const auto known = Media({L"Vinyl-54", L"Card-A3"});
    EXPECT_TRUE(machine->DeleteResources(known.get()));
    table = control->media();
    EXPECT_EQ(table->length(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeMediaData.xml"))) << "the last pair took the file";
    // The container still holds both resources, the deleted one and the unknown one, so the call
    // took nothing out of it.
    EXPECT_EQ(known->m_resources.size(), 2u);
}

TEST_F(MachineLoadingTest, OneMediumPerProductTheSameAfterARestartAndADeleteLeavesNoneBehind)
{
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), false, false));
    // The recorded arguments are the id and the product. The printer assigns the real id and the
    // machine keeps it from the answer.
    EXPECT_EQ(Calls(), (Pairs{{"AddNewMedia", "0|Vinyl-54"}})) << "a new medium is sent with the id 0";
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}, L"Other vinyl").release(), false, false));
    // The same product twice in one load: replace-all clears the table once, the first resource is
    // added, and the second finds its product known and updates it.
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54", L"Vinyl-54"}).release(), true, true));
    QvJobServerDouble::MediaSequence_var table = control->media();
    ASSERT_EQ(table->length(), 1u) << "a known product is never added again";
    const CORBA::Short vinylId = table[0].mediaId;

    // A rebuilt machine object maps the product to the same medium.
    delete machine;
    machine = CreateMarloMachine(nullptr);
    // The new machine has not been logged in; loading media does not depend on it. The product is
    // recognised from the media map file alone.
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}, L"Matte vinyl").release(), true, false));
    table = control->media();
    ASSERT_EQ(table->length(), 1u);
    EXPECT_EQ(table[0].mediaId, vinylId);
    EXPECT_STREQ(table[0].name.in(), "Matte vinyl");

    // A file left with two pairs of one product: the delete takes both
    // media and both pairs.
    ASSERT_TRUE(machine->LoadResources(Media({L"Paper-36"}).release(), false, false));
    table = control->media();
    ASSERT_EQ(table->length(), 2u);
    delete machine;
    // Written while no machine exists, so that the next one reads it when created. Both media on
    // the printer, including the one added as Paper-36, are now listed under Vinyl-54.
    WriteMediaMapFile(folder.File(""), {"Vinyl-54", "Vinyl-54"}, {table[0].mediaId, table[1].mediaId});
    machine = CreateMarloMachine(nullptr);
    const auto vinyl = Media({L"Vinyl-54"});
    EXPECT_TRUE(machine->DeleteResources(vinyl.get()));
    table = control->media();
    EXPECT_EQ(table->length(), 0u) << "no orphan medium on the printer";
    EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeMediaData.xml")));
}

TEST_F(MachineLoadingTest, AMediumWhoseDeleteFailedStaysKnownUntilADeleteReachesThePrinter)
{
    const struct
    {
        const char* what;
        // Two ways to the same delete: asking for it directly, and a replace-all load that has to
        // clear the table first. The temporary container in the first lives until the call has
        // returned.
        std::function<bool(IMachine&)> deleteVinyl;
    } cases[] = {
        {"removed", [](IMachine& m) { return m.DeleteResources(Media({L"Vinyl-54"}).get()); }},
        {"replaced", [](IMachine& m) { return m.LoadResources(Media({L"Paper-36"}).release(), true, true); }},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), false, false)) << c.what;
        // Just the next delete fails; the one at the end of the case goes through again.
        control->failNext("DeleteMedia");
        EXPECT_FALSE(c.deleteVinyl(*machine)) << c.what;
        QvJobServerDouble::MediaSequence_var table = control->media();
        // At least one, because the replace case may leave other media in the table beside the
        // vinyl; what matters is that the vinyl is still there and still in the file.
        ASSERT_GE(table->length(), 1u) << c.what;
        EXPECT_STREQ(table[0].integrationId.in(), "Vinyl-54") << c.what;
        EXPECT_NE(ReadFile(folder.File("PrintBridgeMediaData.xml")).find("Vinyl-54"), std::string::npos) << c.what;

        // Still the product's medium: not added a second time, deleted by
        // the next delete.
        ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), false, false)) << c.what;
        // The table has the same length as before the load, so the product was recognised and not
        // added again.
        EXPECT_EQ(QvJobServerDouble::MediaSequence_var(control->media())->length(), table->length()) << c.what;
        // Names both products so that either case ends with an empty table. In the first case
        // Paper-36 is unknown, which changes nothing and still counts as success.
        EXPECT_TRUE(machine->DeleteResources(Media({L"Vinyl-54", L"Paper-36"}).get())) << c.what;
        EXPECT_EQ(QvJobServerDouble::MediaSequence_var(control->media())->length(), 0u)
            << c.what << ": no orphan medium on the printer";
        EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeMediaData.xml"))) << c.what;
    }
}

TEST_F(MachineLoadingTest, AJobTakesTheMediumOfItsProductAndOneNamingNoKnownProductTheDefault)
{
    ASSERT_TRUE(machine->LoadResources(Media({L"Vinyl-54"}).release(), false, false));
    // A medium without a product id does exist on the printer, but it must not become the match
    // for a job that names no product: that job gets the default, 7.
    ASSERT_TRUE(machine->LoadResources(Media({L""}, L"Without a product id").release(), false, false));
    QvJobServerDouble::MediaSequence_var table = control->media();
    ASSERT_EQ(table->length(), 2u);
    // Picks the id by product, so the test does not depend on the order in which the double lists
    // the media.
    const std::string vinylId = std::to_string(std::string(table[0].integrationId.in()) == "Vinyl-54"
                                                   ? table[0].mediaId
                                                   : table[1].mediaId);
    const struct
    {
        const wchar_t* product;
        std::string mediaUid;
    } cases[] = {{L"Vinyl-54", vinylId}, {L"", "7"}, {L"Paper-36", "7"}};
    int entry = 0;
    for (const auto& c : cases)
    {
        // Each case has its own entry, Q1 to Q3, and so its own job folder.
        const std::string name = "Q" + std::to_string(++entry);
        IDeviceJob* job = Convert({ContentFile(name, "page.pdf")}, std::wstring(name.begin(), name.end()));
        // Set after the conversion and before the load. The cast to a reference throws if the job
        // is of another type, where a pointer would give null.
        dynamic_cast<CMarloMachineJob&>(*job).m_mediaProductId = c.product;
        ASSERT_TRUE(Load(job, std::wstring(name.begin(), name.end())));
        QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
        // The double is not reset between the cases, so the last import is the one this case made.
        const Pairs properties = PropertiesOf(imports[imports->length() - 1]);
        const auto media = std::find_if(properties.begin(), properties.end(),
                                        [](const auto& property) { return property.first == "MediaUID"; });
        ASSERT_NE(media, properties.end());
        EXPECT_EQ(media->second, c.mediaUid) << "product \"" << std::string(c.product, c.product + wcslen(c.product))
                                             << "\"";
    }
}

TEST_F(MachineLoadingTest, AProductIdBeyondAsciiKeepsItsMediumAcrossARestart)
{
    int entry = 0;
    // Three kinds of text that a file could spoil: a letter within Latin-1, characters beyond it,
    // and characters that XML has to escape.
    const std::pair<const wchar_t*, const char*> products[] = {
        {L"Vinyl-\u00e9", "Latin-1"}, {L"Papier-\u4e2d\u6587", "beyond Latin-1"}, {L"A&B <c>", "XML-special"}};
    for (const auto& [product, what] : products)
    {
        ASSERT_TRUE(machine->LoadResources(Media({product}).release(), false, false)) << what;
        delete machine;
        machine = CreateMarloMachine(nullptr);
        // Update-existing is off, so a product that came back from the file changed in any way
        // would be unknown and added a second time.
        ASSERT_TRUE(machine->LoadResources(Media({product}).release(), false, false)) << what;
        QvJobServerDouble::MediaSequence_var table = control->media();
        ASSERT_EQ(table->length(), 1u) << what << ": added once";

        // A job of the product is printed on it.
        const std::string name = "Q" + std::to_string(++entry);
        IDeviceJob* job = Convert({ContentFile(name, "page.pdf")}, std::wstring(name.begin(), name.end()));
        dynamic_cast<CMarloMachineJob&>(*job).m_mediaProductId = product;
        ASSERT_TRUE(Load(job, std::wstring(name.begin(), name.end())));
        QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
        const Pairs properties = PropertiesOf(imports[imports->length() - 1]);
        // Looks for the exact pair, which shows that the product id on the job matches the one
        // read back from the file.
        EXPECT_NE(std::find(properties.begin(), properties.end(),
                            Pairs::value_type("MediaUID", std::to_string(table[0].mediaId))),
                  properties.end())
            << what;

        // Also needed for the next product: each round expects to find exactly one medium in the
        // table.
        EXPECT_TRUE(machine->DeleteResources(Media({product}).get())) << what;
        EXPECT_EQ(QvJobServerDouble::MediaSequence_var(control->media())->length(), 0u) << what;
    }
}
