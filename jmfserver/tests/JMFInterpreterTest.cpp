#include "JMFInterpreter.h"
#include "RecordingIntake.h"

#include "ConfigStore.h"
#include "LogCapture.h"
#include "SpooledNodes.h"
#include "SpooledText.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Each test process works in a folder of its own: CTest runs tests in
// parallel, and the log folders are fixed for the life of a process.
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("process-" + std::to_string(getpid()));

std::wstring JMF(const std::wstring& rootAttributes, const std::wstring& messages)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" "
           L"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" SenderID=\"FrontEnd\" "
           L"TimeStamp=\"2026-12-14T09:00:00+00:00\"" +
           rootAttributes + L">\n" + messages + L"</JMF>\n";
}

const std::wstring QUEUE_STATUS_QUERY = L"<Query ID=\"q1\" Type=\"QueueStatus\" xsi:type=\"QueryQueueStatus\"/>\n";
const std::wstring KNOWN_DEVICES_QUERY = L"<Query ID=\"q2\" Type=\"KnownDevices\" xsi:type=\"QueryKnownDevices\"/>\n";

struct SInterpretation
{
    bool result = false;
    std::wstring deviceID;
    std::wstring responseText;
};

class JMFInterpreterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::create_directories(PROCESS_DIR);
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        ConfigStore::SetAgentSenderID();
        ConfigStore::SetStringAttribute("LogPath/Path", (PROCESS_DIR / "logs").wstring());
    }
    static void TearDownTestSuite()
    {
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }

    void SetUp() override { SetJMFLogging(0); }

    static void SetJMFLogging(int level) { ConfigStore::SetIntAttribute("Log/JMF", level); }

    SInterpretation Interpret(const std::wstring& jmfText, const std::wstring& pathDevice = L"", bool isMime = false,
                              std::vector<std::wstring>* cachedFiles = nullptr)
    {
        SInterpretation done;
        done.deviceID = pathDevice;
        done.responseText = L"untouched";
        JDF::WString text = jmfText;
        done.result = m_interpreter.InterpretJMFMessage(done.deviceID, text, done.responseText, isMime,
                                                        JDF::WString(L"<JDF/>"), cachedFiles, nullptr);
        return done;
    }

    static JDF::JDFJMF ParseResponse(const std::wstring& text)
    {
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(JDF::WString(text)));
        return parser.GetDocument().GetJMFRoot();
    }

    CRecordingIntake m_intake;
    CJMFInterpreter m_interpreter{&m_intake};
};

TEST_F(JMFInterpreterTest, AnswersEveryMessageOfEveryFamilyInOrderBoundToIt)
{
    const SInterpretation done =
        Interpret(JMF(L" Version=\"1.2\"", QUEUE_STATUS_QUERY + L"<Command ID=\"c1\" Type=\"HoldQueueEntry\"/>\n"
                                                                L"<Signal ID=\"s1\" Type=\"Status\"/>\n"));
    ASSERT_TRUE(done.result);

    const JDF::JDFJMF response = ParseResponse(done.responseText);
    EXPECT_EQ(L"DOR Urezizezo", response.GetSenderID());
    EXPECT_EQ(L"1.2", response.GetVersion());

    const std::vector<JDF::JDFMessage> answers = response.GetMessageVector();
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"q1", L"QueueStatus"}, {L"c1", L"HoldQueueEntry"}, {L"s1", L"Status"}};
    ASSERT_EQ(expected.size(), answers.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(JDF::JDFMessage::Family_Response, answers[i].GetFamily());
        EXPECT_EQ(expected[i].first, answers[i].GetrefID());
        EXPECT_EQ(expected[i].second, answers[i].GetType());
        EXPECT_EQ(L"0", answers[i].GetAttribute(L"ReturnCode"));
        ASSERT_LT(i, m_intake.calls.size());
        const SProcessorCall& call = *m_intake.calls[i];
        EXPECT_EQ(std::to_wstring(call.type), answers[i].GetAttribute(L"AnsweredBy"));
        EXPECT_EQ(expected[i].first, call.messageID);
        EXPECT_EQ(L"FrontEnd", call.senderID);
        EXPECT_TRUE(call.processed);
        EXPECT_FALSE(call.gotMimeComponents);
    }
    EXPECT_EQ((std::vector<JMF_Command_Type>{JMF_QUEUE_STATUS, JMF_HOLD_QUEUE_ENTRY, JMF_STATUS}), m_intake.requested);
}

TEST_F(JMFInterpreterTest, ResponseKeepsItsOwnVersionWhenTheRequestHasNone)
{
    const SInterpretation done = Interpret(JMF(L"", QUEUE_STATUS_QUERY));
    ASSERT_TRUE(done.result);
    EXPECT_EQ(L"1.3", ParseResponse(done.responseText).GetVersion());
}

TEST_F(JMFInterpreterTest, MessagesWithoutProcessorKeepThePreparedResponse)
{
    CLogCapture log;
    const SInterpretation done = Interpret(JMF(L"", L"<Signal ID=\"s1\" Type=\"Gossip\"/>\n"
                                                    L"<Command ID=\"c1\" Type=\"submitQueueEntry\"/>\n"
                                                    L"<Command ID=\"c2\" Type=\"ReturnQueueEntry\"/>\n"));
    ASSERT_TRUE(done.result);

    const std::vector<JDF::JDFMessage> answers = ParseResponse(done.responseText).GetMessageVector();
    ASSERT_EQ(3u, answers.size());
    const wchar_t* types[] = {L"Gossip", L"submitQueueEntry", L"ReturnQueueEntry"};
    for (size_t i = 0; i < answers.size(); ++i)
    {
        EXPECT_EQ(types[i], answers[i].GetType());
        EXPECT_EQ(L"0", answers[i].GetAttribute(L"ReturnCode"));
        EXPECT_TRUE(answers[i].GetFirstChildElement().isNull());
    }
    EXPECT_TRUE(m_intake.calls.empty());
    EXPECT_EQ((std::vector<JMF_Command_Type>{JMF_UNKNOWN_COMMAND, JMF_UNKNOWN_COMMAND, JMF_RETURN_QUEUE_ENTRY}),
              m_intake.requested);
    EXPECT_TRUE(log.Contains(L"No Command processor for JMF_Command_Type enum value = -1"));
    EXPECT_TRUE(log.Contains(L"No Command processor for JMF_Command_Type enum value = 6"));
}

TEST_F(JMFInterpreterTest, DeviceComesFromPathThenJMFThenConnector)
{
    struct SCase
    {
        const wchar_t* pathDevice;
        std::optional<std::wstring> jmfDevice;
        const wchar_t* seen;
    };
    const SCase cases[] = {
        {L"", std::nullopt, L"ZQL DOR Urezizezo"},
        {L"NoDevice", std::nullopt, L"ZQL DOR Urezizezo"},
        {L"", std::wstring(L"X"), L"X"},
        {L"NoDevice", std::wstring(L"X"), L"X"},
        {L"Printer One", std::wstring(L"X"), L"Printer One"},
        {L"Printer One", std::nullopt, L"Printer One"},
        {L"", std::wstring(L""), L"ZQL DOR Urezizezo"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::wstring(L"path device '") + c.pathDevice + L"', JMF device '" +
                     c.jmfDevice.value_or(L"(none)") + L"'");
        m_intake.calls.clear();
        const std::wstring attribute = c.jmfDevice ? L" DeviceID=\"" + *c.jmfDevice + L"\"" : L"";
        const SInterpretation done = Interpret(JMF(attribute, QUEUE_STATUS_QUERY), c.pathDevice);
        ASSERT_TRUE(done.result);
        EXPECT_EQ(c.seen, done.deviceID);
        ASSERT_EQ(1u, m_intake.calls.size());
        EXPECT_EQ(c.seen, m_intake.calls[0]->deviceID);
    }
}

TEST_F(JMFInterpreterTest, MimeComponentsReachProcessorsOfMimeRequestsOnly)
{
    std::vector<std::wstring> files = {L"/cache/1_1.pdf", L"/cache/1_2.pdf"};
    ASSERT_TRUE(Interpret(JMF(L"", QUEUE_STATUS_QUERY), L"", true, &files).result);
    ASSERT_TRUE(Interpret(JMF(L"", QUEUE_STATUS_QUERY), L"", true, nullptr).result);
    ASSERT_TRUE(Interpret(JMF(L"", QUEUE_STATUS_QUERY), L"", false, &files).result);

    ASSERT_EQ(3u, m_intake.calls.size());
    EXPECT_TRUE(m_intake.calls[0]->gotMimeComponents);
    EXPECT_EQ(L"<JDF/>", m_intake.calls[0]->jdfText);
    EXPECT_EQ(2u, m_intake.calls[0]->cachedFileCount);
    EXPECT_TRUE(m_intake.calls[0]->processedAsMime);
    EXPECT_TRUE(m_intake.calls[1]->gotMimeComponents);
    EXPECT_EQ(0u, m_intake.calls[1]->cachedFileCount);
    EXPECT_FALSE(m_intake.calls[2]->gotMimeComponents);
    EXPECT_FALSE(m_intake.calls[2]->processedAsMime);
}

TEST_F(JMFInterpreterTest, TextThatIsNotJMFGetsNoAnswer)
{
    const std::wstring texts[] = {
        L"",
        L"not xml at all",
        L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><Query ID=\"q1\" Type=\"QueueStatus\"/>",
        L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"Product\"/>",
    };
    for (const std::wstring& text : texts)
    {
        SCOPED_TRACE(text);
        const SInterpretation done = Interpret(text);
        EXPECT_FALSE(done.result);
        EXPECT_EQ(L"untouched", done.responseText);
    }
    EXPECT_TRUE(m_intake.requested.empty());
}

TEST_F(JMFInterpreterTest, ProcessorExceptionFailsTheRequestWithoutEscaping)
{
    CLogCapture log;
    m_intake.throwInProcess = true;
    const SInterpretation done = Interpret(JMF(L"", QUEUE_STATUS_QUERY));
    EXPECT_FALSE(done.result);
    EXPECT_EQ(L"untouched", done.responseText);
    EXPECT_TRUE(log.Contains(L"Exception caught in CJMFInterpreter::InterpretJMFMessage(): processor failed"));
}

TEST_F(JMFInterpreterTest, ConcurrentRequestsKeepTheirOwnDevicesAndMessages)
{
    CDeviceMarkingIntake intake;
    CJMFInterpreter interpreter(&intake);
    constexpr int THREADS = 8;
    constexpr int REQUESTS = 40;
    std::vector<int> wrongAnswers(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back([&, t] {
            const std::wstring device = L"Printer" + std::to_wstring(t);
            for (int r = 0; r < REQUESTS; ++r)
            {
                const std::wstring id = device + L"-" + std::to_wstring(r);
                JDF::WString text = JMF(L"", L"<Query ID=\"" + id + L"\" Type=\"QueueStatus\"/>\n"
                                             L"<Query ID=\"" + id + L"b\" Type=\"KnownDevices\"/>\n");
                std::wstring deviceID = device;
                std::wstring responseText;
                const bool done = interpreter.InterpretJMFMessage(deviceID, text, responseText, false, JDF::WString(),
                                                                  nullptr, nullptr);
                JDF::JDFParser parser;
                const bool parsed = done && parser.StringParse(JDF::WString(responseText));
                const std::vector<JDF::JDFMessage> answers =
                    parsed ? parser.GetDocument().GetJMFRoot().GetMessageVector() : std::vector<JDF::JDFMessage>();
                const bool right = answers.size() == 2 && answers[0].GetrefID() == id &&
                                   answers[1].GetrefID() == id + L"b" &&
                                   answers[0].GetAttribute(L"AnsweredFor") == device &&
                                   answers[1].GetAttribute(L"AnsweredFor") == device &&
                                   answers[0].GetID() != answers[1].GetID();
                if (!right)
                    ++wrongAnswers[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(THREADS, 0), wrongAnswers);
}

TEST(JMFCommandTypeTest, MatchesTypesExactly)
{
    const std::pair<const wchar_t*, JMF_Command_Type> cases[] = {
        {L"SubmitQueueEntry", JMF_SUBMIT_QUEUE_ENTRY},
        {L"ResubmitQueueEntry", JMF_RESUBMIT_QUEUE_ENTRY},
        {L"AbortQueueEntry", JMF_ABORT_QUEUE_ENTRY},
        {L"HoldQueueEntry", JMF_HOLD_QUEUE_ENTRY},
        {L"RemoveQueueEntry", JMF_REMOVE_QUEUE_ENTRY},
        {L"ResumeQueueEntry", JMF_RESUME_QUEUE_ENTRY},
        {L"ReturnQueueEntry", JMF_RETURN_QUEUE_ENTRY},
        {L"HoldQueue", JMF_HOLD_QUEUE},
        {L"ResumeQueue", JMF_RESUME_QUEUE},
        {L"KnownDevices", JMF_KNOWN_DEVICES},
        {L"KnownMessages", JMF_KNOWN_MESSAGES},
        {L"QueueStatus", JMF_QUEUE_STATUS},
        {L"Status", JMF_STATUS},
        {L"SubmissionMethods", JMF_SUBMISSION_METHODS},
        {L"StopPersistentChannel", JMF_STOP_PERSISTENT_CHANNEL},
        {L"Resource", JMF_RESOURCE},
        {L"SuspendQueueEntry", JMF_SUSPEND_QUEUE_ENTRY},
        {L"submitQueueEntry", JMF_UNKNOWN_COMMAND},
        {L"SubmitQueueEntry ", JMF_UNKNOWN_COMMAND},
        {L"Submit", JMF_UNKNOWN_COMMAND},
        {L"CloseQueue", JMF_UNKNOWN_COMMAND},
        {L"", JMF_UNKNOWN_COMMAND},
    };
    for (const auto& [type, value] : cases)
        EXPECT_EQ(value, CJMFInterpreter::GetJMFCommandType(type)) << type;
}

TEST(JMFLogFileNameTest, FirstMarkerInTableOrderNamesTheFile)
{
    struct SCase
    {
        const wchar_t* text;
        const wchar_t* receivedName;
        int receivedLevel;
        const wchar_t* responseName;
        int responseLevel;
    };
    const SCase cases[] = {
        {L"xsi:type=\"CommandSubmitQueueEntry\"", L"SubmitQE", 1, L"JMFRespose", 0},
        {L"xsi:type=\"ResponseSubmitQueueEntry\"", L"JMFReceived", 1, L"ResSQE", 0},
        // A sender that writes no xsi:type leaves only the plain Type.
        {L"<Command Type=\"SubmitQueueEntry\"/>", L"JMFReceived", 1, L"JMFRespose", 0},
        {L"xsi:type=\"CommandHoldQueueEntry\"", L"HoldQE", 1, L"ResHoldQE", 0},
        {L"xsi:type=\"QueryKnownDevices\"", L"KnownDev", 2, L"JMFRespose", 0},
        {L"xsi:type=\"ResponseKnownDevices\"", L"JMFReceived", 1, L"ResKnowDev", 2},
        {L"xsi:type=\"QueryQueueStatus\"", L"QueStatus", 1, L"ResQueStatus", 0},
        {L"xsi:type=\"QueryStatus\"", L"SignalStatus", 1, L"JMFRespose", 0},
        {L"xsi:type=\"ResponseStatus\"", L"JMFReceived", 1, L"ResStatus", 0},
        {L"xsi:type=\"CommandResource\"", L"QuerryResource", 1, L"JMFRespose", 0},
        {L"xsi:type=\"SignalResource\"", L"QuerryResource", 1, L"JMFRespose", 0},
        {L"xsi:type=\"ResponseResource\"", L"JMFReceived", 1, L"ResResource", 0},
        {L"xsi:type=\"QueryKnownMessages\"", L"KnownMsg", 1, L"JMFRespose", 0},
        {L"xsi:type=\"ResponseKnownMessages\"", L"JMFReceived", 1, L"ResKownMsg", 0},
        {L"xsi:type=\"CommandStopPersistentChannel\"", L"StopPerChannel", 1, L"ResStopPerChannels", 0},
        // Earlier markers win over later ones wherever they stand.
        {L"QueryKnownDevices QueryQueueStatus", L"KnownDev", 2, L"ResQueStatus", 0},
        {L"ResponseKnownDevices ResponseQueueStatus", L"QueStatus", 1, L"ResKnowDev", 2},
        {L"", L"JMFReceived", 1, L"JMFRespose", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        int level = -1;
        EXPECT_EQ(c.receivedName, CJMFInterpreter::GetReeivedFilePath(c.text, level));
        EXPECT_EQ(c.receivedLevel, level);
        level = -1;
        EXPECT_EQ(c.responseName, CJMFInterpreter::GetResponseFilePath(c.text, level));
        EXPECT_EQ(c.responseLevel, level);
        // A response read in pieces, its markers across a piece's end.
        for (size_t shift : {size_t(0), CSpooledText::READ_PIECE - 7, CSpooledText::READ_PIECE - 20})
        {
            CSpooledText response;
            response.Append(std::string(shift, ' ') + StringUtils::UTF8FromUni(c.text));
            level = -1;
            EXPECT_EQ(c.responseName, CJMFInterpreter::GetResponseFilePath(response, level)) << shift;
            EXPECT_EQ(c.responseLevel, level) << shift;
        }
    }
    // An earlier marker in a later piece still wins.
    CSpooledText response;
    response.Append("ResponseQueueStatus" + std::string(3 * CSpooledText::READ_PIECE, ' ') + "ResponseKnownDevices");
    int level = -1;
    EXPECT_EQ(L"ResKnowDev", CJMFInterpreter::GetResponseFilePath(response, level));
    EXPECT_EQ(2, level);
}

// Base names of the files recorded in a log folder.
std::multiset<std::string> RecordedNames(const fs::path& folder)
{
    std::multiset<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const fs::directory_entry& file : fs::directory_iterator(folder))
    {
        const std::string name = file.path().filename().string();
        names.insert(name.substr(0, name.find('_')));
    }
    return names;
}

void EmptyLogFolders()
{
    for (const fs::path folder : {ConfigStore::GetJMFReceivedPath(), ConfigStore::GetJMFResponsePath()})
    {
        fs::create_directories(folder);
        for (const fs::directory_entry& file : fs::directory_iterator(folder))
            fs::remove(file.path());
    }
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(JMFInterpreterTest, LogFilesFollowTheJMFLoggingLevel)
{
    struct SCase
    {
        int level;
        std::multiset<std::string> received;
        std::multiset<std::string> responses;
    };
    const SCase cases[] = {
        {0, {}, {}},
        {1, {"QueStatus"}, {"ResQueStatus"}},
        {2, {"QueStatus", "KnownDev"}, {"ResQueStatus", "ResKnowDev"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.level);
        EmptyLogFolders();
        SetJMFLogging(c.level);

        ASSERT_TRUE(Interpret(JMF(L"", QUEUE_STATUS_QUERY)).result);
        ASSERT_TRUE(Interpret(JMF(L"", KNOWN_DEVICES_QUERY)).result);

        EXPECT_EQ(c.received, RecordedNames(ConfigStore::GetJMFReceivedPath()));
        EXPECT_EQ(c.responses, RecordedNames(ConfigStore::GetJMFResponsePath()));
    }
}

TEST_F(JMFInterpreterTest, LogFilesHoldTheExactTexts)
{
    EmptyLogFolders();
    SetJMFLogging(1);

    const std::wstring request = JMF(L"", L"<Query ID=\"q\xe9\" Type=\"QueueStatus\" xsi:type=\"QueryQueueStatus\"/>\n");
    const SInterpretation done = Interpret(request);
    ASSERT_TRUE(done.result);

    const fs::directory_entry received = *fs::directory_iterator(ConfigStore::GetJMFReceivedPath());
    const fs::directory_entry response = *fs::directory_iterator(ConfigStore::GetJMFResponsePath());
    EXPECT_EQ(StringUtils::UTF8FromUni(request), ReadFile(received.path()));
    EXPECT_EQ(StringUtils::UTF8FromUni(done.responseText), ReadFile(response.path()));
}

TEST_F(JMFInterpreterTest, ReceivedBytesAreReadInTheirEncodingAndLoggedWithoutCredentials)
{
    EmptyLogFolders();
    SetJMFLogging(1);
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"FrontEnd\" "
                               "DeviceID=\"Caf\xE9\"><Query ID=\"q1\" Type=\"QueueStatus\"/>"
                               "<Comment>ftp://alice:secret@host/x.jdf</Comment></JMF>";
    std::wstring deviceID;
    std::wstring responseText;
    ASSERT_TRUE(m_interpreter.InterpretJMFBytes(deviceID, latin1, responseText, false, JDF::WString(), nullptr,
                                                nullptr));
    EXPECT_EQ(L"Caf\u00e9", deviceID);
    const fs::directory_entry received = *fs::directory_iterator(ConfigStore::GetJMFReceivedPath());
    std::string expected = latin1;
    expected.replace(expected.find("alice:secret@"), 13, "");
    EXPECT_EQ(expected, ReadFile(received.path())) << "the bytes as received, without the credentials";
    EXPECT_EQ(fs::perms::none, fs::status(received.path()).permissions() & fs::perms::others_all);

    deviceID.clear();
    EXPECT_FALSE(m_interpreter.InterpretJMFBytes(deviceID, "<JMF DeviceID=\"Caf\xE9\"/>", responseText, false,
                                                 JDF::WString(), nullptr, nullptr))
        << "a byte that is not UTF-8";
}
} // namespace

namespace
{
// count Entry elements whose attribute name holds value(i), written as they
// stand under a Response.
std::string EntriesText(int count, const wchar_t* name, const std::function<std::wstring(int)>& value)
{
    JDF::JDFDoc scratch(JDF::JDFDoc::DocType_JMF);
    JDF::KElement parent = scratch.GetRoot().AppendElement(L"Response");
    JDF::KElement entries = scratch.GetRoot().AppendElement(L"Entries");
    for (int i = 0; i < count; ++i)
        entries.AppendElement(L"Entry").SetAttribute(name, value(i));
    std::string text;
    JDF::WriteChildrenAs(entries, parent, text);
    return text;
}

// Children written ahead, held as text.
class CTextNodes : public JDF::WrittenNodes
{
public:
    explicit CTextNodes(std::string text) : m_text(std::move(text)) {}
    bool WriteTo(const std::function<bool(std::string_view)>& write) const override { return write(m_text); }

private:
    std::string m_text;
};
} // namespace

// An answer longer than memory keeps is written aside in pieces and goes out
// and into its log file whole, the log file without credentials.
TEST_F(JMFInterpreterTest, AnAnswerWrittenAsideIsAnsweredAndRecordedWhole)
{
    const std::string text =
        EntriesText(8000, L"URL", [](int i) { return L"http://user:secret@host/" + std::to_wstring(i); });
    ASSERT_GT(text.size(), CSpooledText::MEMORY_LIMIT);
    m_intake.writtenChildren = std::make_shared<CTextNodes>(text);

    EmptyLogFolders();
    SetJMFLogging(1);
    const std::string request = StringUtils::UTF8FromUni(JMF(L"", QUEUE_STATUS_QUERY));
    std::wstring deviceID;
    CSpooledText answer;
    ASSERT_TRUE(m_interpreter.InterpretJMFBytes(deviceID, request, answer, false, JDF::WString(), nullptr, nullptr));
    EXPECT_TRUE(answer.IsSpooled());
    const std::string written = answer.ToString();
    const JDF::JDFJMF response = ParseResponse(JDF::WString(written));
    EXPECT_EQ(response.GetMessageVector().front().NumChildElements(L"Entry"), 8000);
    EXPECT_NE(written.find(text), std::string::npos);

    deviceID.clear();
    std::wstring wide;
    ASSERT_TRUE(m_interpreter.InterpretJMFBytes(deviceID, request, wide, false, JDF::WString(), nullptr, nullptr));
    const std::string again = StringUtils::UTF8FromUni(wide);
    // The same answer as wide text, the Response's own id aside.
    const auto fromEntries = [](const std::string& answerText) { return answerText.substr(answerText.find("<Entry")); };
    EXPECT_TRUE(fromEntries(again) == fromEntries(written));

    std::multiset<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(ConfigStore::GetJMFResponsePath()))
    {
        const std::string recorded = ReadFile(file.path());
        EXPECT_EQ(recorded.find("secret"), std::string::npos);
        if (fromEntries(recorded) == fromEntries(WithoutUrlUserInfo(written)))
            names.insert(file.path().filename().string().substr(0, 12));
    }
    EXPECT_EQ(names.count("ResQueStatus"), 2u) << "both answers recorded whole";
}

namespace
{
size_t OpenFiles()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Answers every message with the same entries written aside into text of
// its own, longer than memory keeps (so each answer takes a file), and
// notes the most files the process held while answering.
class CSpoolingIntake : public IJMFIntake
{
public:
    class CProcessor : public CRecordingProcessor
    {
    public:
        CProcessor(CSpoolingIntake& intake, SProcessorCall& call)
            : CRecordingProcessor(call, false), m_intake(intake)
        {
        }
        int Process(JDF::JDFResponse& response, bool isMime) override
        {
            CRecordingProcessor::Process(response, isMime);
            auto entries = std::make_shared<CSpooledNodes>();
            entries->m_text.Append(m_intake.entries);
            JDF::AppendWrittenChildren(response, entries);
            m_intake.mostOpen = std::max(m_intake.mostOpen, OpenFiles());
            return 0;
        }

    private:
        CSpoolingIntake& m_intake;
    };

    int ProcessURIHeader(std::string, std::string, std::wstring&) override { return 0; }
    IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type type) override
    {
        calls.push_back(std::make_unique<SProcessorCall>());
        calls.back()->type = type;
        return new CProcessor(*this, *calls.back());
    }

    std::string entries;
    size_t mostOpen = 0;
    std::vector<std::unique_ptr<SProcessorCall>> calls;
};
} // namespace

// Many messages whose answers each take a file aside: the answer holds one
// file aside at a time, whatever the number of messages, and is whole.
TEST_F(JMFInterpreterTest, ManyAnswersWrittenAsideHoldAFewFilesAtATime)
{
    CSpoolingIntake intake;
    intake.entries =
        EntriesText(6000, L"Name", [](int i) { return L"entry number " + std::to_wstring(i) + L" & more"; });
    ASSERT_GT(intake.entries.size(), CSpooledText::MEMORY_LIMIT);

    constexpr int MESSAGES = 40;
    std::wstring messages;
    for (int i = 0; i < MESSAGES; ++i)
        messages += L"<Query ID=\"q" + std::to_wstring(i) + L"\" Type=\"QueueStatus\" xsi:type=\"QueryQueueStatus\"/>\n";
    const std::string request = StringUtils::UTF8FromUni(JMF(L"", messages));

    CJMFInterpreter interpreter(&intake);
    const size_t openBefore = OpenFiles();
    std::wstring deviceID;
    CSpooledText answer;
    ASSERT_TRUE(interpreter.InterpretJMFBytes(deviceID, request, answer, false, JDF::WString(), nullptr, nullptr));
    // The answers written so far and the one being answered.
    EXPECT_LE(intake.mostOpen, openBefore + 2);

    const std::vector<JDF::JDFMessage> answers = ParseResponse(JDF::WString(answer.ToString())).GetMessageVector();
    ASSERT_EQ(answers.size(), static_cast<size_t>(MESSAGES));
    for (int i = 0; i < MESSAGES; ++i)
    {
        EXPECT_EQ(answers[i].GetAttribute(L"refID"), L"q" + std::to_wstring(i));
        EXPECT_EQ(answers[i].NumChildElements(L"Entry"), 6000) << i;
    }
}
