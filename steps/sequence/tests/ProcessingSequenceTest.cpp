/*
 * Runs the sequence builder against real shared libraries and step lists in a scratch folder. The
 * test libraries call back into RecordStepCall, so g_calls shows which steps ran, in what order
 * and with which id and node. A test writes "jdfproc.xml" before it creates a builder, because the
 * constructor reads the list and opens the libraries at once. It then checks the results, the
 * recorded calls and the captured log.
 */
#include "JDFSequenceBuilder.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct SStepCall
{
    std::string step;
    std::wstring queueEntryId;
    // Kept only to compare addresses; it is not dereferenced.
    const void* node;
};

std::mutex g_callsMutex;
std::vector<SStepCall> g_calls;

// Through the sequence the first five are expected to give 0, 5, -1, -200 and -300; the last opens
// but has no entry to run.
const char* const ZERO = "libseqstep_zero.so";
const char* const FIVE = "libseqstep_five.so";
const char* const MINUS2 = "libseqstep_minus2.so";
const char* const DENIED = "libseqstep_denied.so";
const char* const STOPPED = "libseqstep_stopped.so";
const char* const NO_ENTRY = "libseqstep_noentry.so";
} // namespace

// Called by the test step libraries.
extern "C" __attribute__((visibility("default"))) void RecordStepCall(const char* step, const std::wstring& queueEntryId,
                                                                      const void* node)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.push_back({step, queueEntryId, node});
}

// Each test runs in a folder of its own holding links to the test step
// libraries and the "jdfproc.xml" it writes.
class ProcessingSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::path(TEST_WORK_DIR) / (std::string(info->test_suite_name()) + "." + info->name());
        EnterFolder(m_folder);
        std::lock_guard<std::mutex> lock(g_callsMutex);
        g_calls.clear();
    }

    void TearDown() override { fs::current_path(m_previousFolder); }

    void EnterFolder(const fs::path& folder)
    {
        // Links from an earlier run have to go first, since create_symlink throws when the name
        // already exists.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // LoadDlls looks only in the working directory, so the libraries must appear there under
        // their plain names.
        for (const auto& entry : fs::directory_iterator(TEST_STEP_DIR))
            fs::create_symlink(entry.path(), folder / entry.path().filename());
        // Only the first call records where the process stood. A test that enters a second folder
        // is still taken back to the starting point by TearDown.
        if (m_previousFolder.empty())
            m_previousFolder = fs::current_path();
        fs::current_path(folder);
    }

    static void WriteFile(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a builder reads it.
        std::ofstream(name, std::ios::binary) << text;
    }

    static void WriteStepList(const std::vector<std::string>& libraries)
    {
        // The root carries an attribute of its own, which must not turn up as a step. Library
        // names go in unescaped and so must not hold XML special characters.
        std::string text = "<?xml version=\"1.0\"?>\n<JDFProcessors ICSName=\"Base\">\n";
        for (const std::string& library : libraries)
            text += "  <Module Name=\"" + library + "\"/>\n";
        WriteFile("jdfproc.xml", text + "</JDFProcessors>\n");
    }

    static std::vector<std::string> CalledSteps()
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        std::vector<std::string> steps;
        for (const SStepCall& call : g_calls)
            steps.push_back(call.step);
        return steps;
    }

    // The sequence never looks into the node; its address identifies it.
    alignas(16) unsigned char m_nodeStorage[64] = {};
    JDF::JDFNode& m_node = *reinterpret_cast<JDF::JDFNode*>(m_nodeStorage);

    fs::path m_folder;
    fs::path m_previousFolder;
};

// The third library exists and would give 5; a 0 from index 2 shows that it was not opened once
// the second had failed. The count stays 3 because it follows the names.
TEST_F(ProcessingSequenceTest, LoadingStopsAtTheFirstLibraryThatDoesNotOpen)
{
    WriteStepList({ZERO, "libnot_there.so", FIVE});
    CLogCapture log;
    // The loader's error text is printed during construction, so the capture has to be running
    // before the builder is created.
    testing::internal::CaptureStdout();
    CJDFSequenceBuilder builder;
    const std::string printed = testing::internal::GetCapturedStdout();

    CJDFProcessingSequence* sequence = builder.GetProcessingSequence();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetNoOfJDFProcessors(), 3);
    EXPECT_EQ(sequence->Process(L"QE-17", m_node, 0), 0);
    EXPECT_EQ(sequence->Process(L"QE-17", m_node, 1), 0);
    EXPECT_EQ(sequence->Process(L"QE-17", m_node, 2), 0);

    // All three results above are 0, and only the recorded calls tell the step that ran from the
    // two empty slots. ASSERT ends the test here if nothing was recorded, as g_calls[0] would then
    // be out of range.
    ASSERT_EQ(CalledSteps(), std::vector<std::string>{"zero"});
    EXPECT_EQ(g_calls[0].queueEntryId, L"QE-17");
    EXPECT_EQ(g_calls[0].node, static_cast<const void*>(&m_node));

    EXPECT_NE(printed.find("libnot_there.so"), std::string::npos);
    const std::wstring failure = L"Inside CJDFProcessingSequence::LoadDlls() failed to load the library-> " +
                                 (fs::current_path() / "libnot_there.so").wstring();
    const auto messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), failure), 1);
    EXPECT_FALSE(log.Contains(L"Finished Loading the jdfProcessor DLLS"));
}

// The empty slot keeps its place: the second library is still reached by index 1, not moved up to
// 0.
TEST_F(ProcessingSequenceTest, ALibraryWithoutEntryIsSkippedAndLoadingGoesOn)
{
    WriteStepList({NO_ENTRY, FIVE});
    CLogCapture log;
    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();

    EXPECT_EQ(sequence.GetNoOfJDFProcessors(), 2);
    EXPECT_EQ(sequence.Process(L"QE-1", m_node, 0), 0);
    EXPECT_EQ(sequence.Process(L"QE-1", m_node, 1), 5);
    EXPECT_EQ(CalledSteps(), std::vector<std::string>{"five"});
    EXPECT_TRUE(log.Contains(L"Inside CJDFProcessingSequence::LoadDlls() - Finished Loading the jdfProcessor DLLS"));
}

TEST_F(ProcessingSequenceTest, StepResultsAreMappedAndFailuresLogged)
{
    WriteStepList({ZERO, FIVE, MINUS2, DENIED, STOPPED});
    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();

    struct SCase
    {
        int index;
        int expected;
        // The expected "Failure in Module" messages, in the order they are logged.
        std::vector<std::wstring> logged;
    };
    // The text ends in a space and the log format adds another, hence the leading space in the
    // numbers below. Index 2 is logged as module 3.
    const std::wstring failure = L"Inside CJDFProcessingSequence::Process() - Failure in Module No : ";
    const SCase cases[] = {
        {0, 0, {}},
        {1, 5, {}},
        {2, -1, {failure + L" 3"}},
        {3, -200, {failure + L" 4", failure + L" 4 Access denied while Downloading"}},
        // A fetch the connector's stop ended is no failure of the step.
        {4, -300, {}},
    };
    for (const SCase& c : cases)
    {
        // A capture per case keeps the messages of one step out of the next one's list.
        CLogCapture log;
        EXPECT_EQ(sequence.Process(L"QE-2", m_node, c.index), c.expected) << "step " << c.index;
        std::vector<std::wstring> failures;
        for (const std::wstring& message : log.Messages())
            if (message.find(L"Failure in Module") != std::wstring::npos)
                failures.push_back(message);
        EXPECT_EQ(failures, c.logged) << "step " << c.index;
    }
    // Each step ran once, also those behind a failed one: the sequence does not end a run itself,
    // that is left to its caller.
    EXPECT_EQ(CalledSteps(), (std::vector<std::string>{"zero", "five", "minus2", "denied", "stopped"}));
}

TEST_F(ProcessingSequenceTest, IndexOutsideTheStepsRunsNothing)
{
    WriteStepList({FIVE});
    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();

    // With one step only index 0 is valid; 1 is the first past the end, and -1 must be refused
    // before the cast to an unsigned index.
    for (int index : {-1, 1, 2, 1000})
        EXPECT_EQ(sequence.Process(L"QE-3", m_node, index), 0) << index;
    EXPECT_TRUE(CalledSteps().empty());
}

TEST_F(ProcessingSequenceTest, StepListNamesEveryModuleAttributeInOrder)
{
    struct SCase
    {
        const char* what;
        std::string text;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {"one attribute each", "<P><Module A=\"a.so\"/><Module A=\"b.so\"/></P>", {"a.so", "b.so"}},
        {"two attributes", "<P><Module First=\"a.so\" Second=\"b.so\"/></P>", {"a.so", "b.so"}},
        {"modules at any depth", "<P><G><Module A=\"a.so\"/></G><Module B=\"b.so\"><Module C=\"c.so\"/></Module></P>",
         {"a.so", "b.so", "c.so"}},
        {"no module", "<P><Other A=\"a.so\"/></P>", {}},
        {"non-ASCII name", "<P><Module A=\"schritt-\xc3\xa4\xe2\x82\xac.so\"/></P>", {"schritt-\xc3\xa4\xe2\x82\xac.so"}},
        {"DTD reference not fetched",
         "<!DOCTYPE P SYSTEM \"http://127.0.0.1:9/procs.dtd\"><P><Module A=\"a.so\"/></P>", {"a.so"}},
        {"external entity reads as empty",
         "<!DOCTYPE P [<!ENTITY more SYSTEM \"more.xml\">]><P>&more;<Module A=\"a.so\"/></P>", {"a.so"}},
    };
    // This file exists and names a module, so an external entity that did get loaded would show up
    // as "outside.so".
    WriteFile("more.xml", "<Module A=\"outside.so\"/>");
    for (const SCase& c : cases)
    {
        WriteFile("jdfproc.xml", c.text);
        // The constructor also tries to open the listed names. They do not exist in the folder,
        // which does not matter here, as only the parsed names are compared.
        CJDFSequenceBuilder builder;
        // A fresh vector per case is needed because parsing appends to what it is given.
        std::vector<std::string> names;
        builder.ParseXmlForProcessingModlues(names);
        EXPECT_EQ(names, c.expected) << c.what;
    }
}

TEST_F(ProcessingSequenceTest, UnreadableStepListGivesNoSteps)
{
    // Each level repeats the one before ten times: `a` has 10 characters, `b` 100, `c` 1,000 and
    // `d` 10,000. The short text thus asks for 1,111 expansions, and the parser is expected to
    // give up.
    const std::string laughs = "<!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                               "<P><Module A=\"&d;\"/></P>";
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"not well-formed", "<P><Module A=\"a.so\"></P>"},
        {"entity expansion", laughs},
    };
    for (const auto& [what, text] : cases)
    {
        fs::remove("jdfproc.xml");
        if (!text.empty())
            WriteFile("jdfproc.xml", text);
        CLogCapture log;
        CJDFSequenceBuilder builder;
        EXPECT_EQ(builder.GetProcessingSequence()->GetNoOfJDFProcessors(), 0) << what;
        // None of the three cases is reported as an XMLException or DOMException; they all reach
        // the catch-all handler.
        EXPECT_TRUE(log.Contains(L"Inside catch of CJDFSequenceBuilder::ParseXmlForProcessingModlues() - "
                                 L"Unexpected Exception"))
            << what;
        EXPECT_TRUE(log.Contains(L"Inside CJDFProcessingSequence::LoadDlls() - no jdf processors")) << what;
    }
}

TEST_F(ProcessingSequenceTest, DeepWorkingDirectoryStillReadsTheStepList)
{
    fs::path deep = m_folder;
    // Each round adds 26 characters with the separator, so a path of 300 grows to 326. The length
    // comes from many short names because file systems limit a single name, commonly to 255 bytes.
    while (deep.string().size() <= 300)
        deep /= "a-rather-long-folder-name";
    // The deep folder lies below the one from SetUp and needs its own links and step list.
    EnterFolder(deep);
    WriteStepList({FIVE});

    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();
    ASSERT_EQ(sequence.GetNoOfJDFProcessors(), 1);
    EXPECT_EQ(sequence.Process(L"QE-4", m_node, 0), 5);
}
