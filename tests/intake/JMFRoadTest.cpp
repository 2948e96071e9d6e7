// A JMF request from its path to its answer: the path check of the intake,
// then the interpreter with the intake's processors, against the job
// database.
#include "JMFInterpreter.h"
#include "JMFIntake.h"
#include "QueueController.h"
#include "RecordingTicketController.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "TestJobStore.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The process id in the folder name keeps two runs at the same time apart: neither uses the
// other's database, and neither removes the other's files at the end.
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("process-" + std::to_string(getpid()));

// Reads the file in binary, so its bytes reach the conversion to wide text unchanged. A file that
// cannot be opened gives an empty text.
std::wstring ReadJMF(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return JDF::WString(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// What Post found out. With 404 or 500 it returns before the answer is parsed, so responses and
// root are filled for status 200 alone.
struct SAnswer
{
    int status = 0;  // HTTP-like: 200, 404 or 500
    std::wstring deviceID;
    std::vector<JDF::JDFMessage> responses;
    JDF::JDFJMF root;
};

class JMFRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestDatabase::UseForJobStore(PROCESS_DIR));
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        ConfigStore::SetAgentSenderID();
    }
    // The folder goes last: the configuration store keeps its file there and has to let go of it
    // first.
    static void TearDownTestSuite()
    {
        CDataAccessProvider::DeleteInstance();
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }

    // Runs before each test on a fresh fixture object: emptied tables, then one device row, then
    // the queues. A failed ASSERT leaves the later steps undone.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::ResetTables());
        DeviceTableRecord record;
        // The one device the table knows, which is why the paths with Printer2 or printer1 end in
        // 404.
        record.m_deviceId = L"Printer1";
        record.m_subscriptionUrl = L"http://127.0.0.1:8010/jc/Printer1";
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->AddDevice(&record));
        ASSERT_TRUE(m_queues.Startup());
    }

    // What the connection task does with a POST.
    SAnswer Post(const std::string& path, const std::wstring& jmfText)
    {
        SAnswer answer;
        // A result other than 0 means the path is refused, and the interpreter never sees the JMF
        // text. Otherwise deviceID goes on to the interpreter, which can still fill it from the
        // JMF when the path names no device.
        if (m_intake.ProcessURIHeader(path, path, answer.deviceID) != 0)
        {
            answer.status = 404;
            return answer;
        }
        JDF::WString text = jmfText;
        std::wstring responseText;
        if (!m_interpreter.InterpretJMFMessage(answer.deviceID, text, responseText, false, JDF::WString(), nullptr,
                                               nullptr))
        {
            answer.status = 500;
            return answer;
        }
        answer.status = 200;
        JDF::JDFParser parser;
        // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning
        // SAnswer does not allow.
        EXPECT_TRUE(parser.StringParse(JDF::WString(responseText)));
        answer.root = parser.GetDocument().GetJMFRoot();
        answer.responses = answer.root.GetMessageVector();
        return answer;
    }

    // The order of these four matters: the intake is built with the addresses of the controller
    // and the queues, the interpreter with that of the intake. They are destroyed in reverse, so
    // no user outlives what it points to.
    CRecordingTicketController m_controller;
    CQueueController m_queues;
    CJMFIntake m_intake{&m_controller, nullptr, &m_queues};
    CJMFInterpreter m_interpreter{&m_intake};
};

struct SExpectedResponse
{
    std::wstring refID;
    std::wstring type;
    const wchar_t* returnCode;
};

// Compares by position, so the responses have to come in the order of the messages. The sizes are
// checked first because the loop uses the expected index on both lists.
void ExpectBoundResponses(const SAnswer& answer, const std::vector<SExpectedResponse>& expected)
{
    ASSERT_EQ(expected.size(), answer.responses.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Adds the refID to a failure message, which would otherwise not tell the responses apart.
        SCOPED_TRACE(expected[i].refID);
        const JDF::JDFMessage& response = answer.responses[i];
        EXPECT_EQ(JDF::JDFMessage::Family_Response, response.GetFamily());
        EXPECT_EQ(expected[i].refID, response.GetrefID());
        EXPECT_EQ(expected[i].type, response.GetType());
        EXPECT_EQ(expected[i].returnCode, response.GetAttribute(L"ReturnCode"));
        EXPECT_FALSE(response.GetID().empty());
    }
}

TEST_F(JMFRoadTest, SeveralQueriesAreAnsweredInOrder)
{
    const SAnswer answer = Post("/jc/Printer1", ReadJMF("FiveQueries.jmf"));
    ASSERT_EQ(200, answer.status);
    EXPECT_EQ(L"Printer1", answer.deviceID);
    EXPECT_EQ(L"DOR Urezizezo", answer.root.GetSenderID());
    EXPECT_EQ(L"1.3", answer.root.GetVersion());
    ExpectBoundResponses(answer, {{L"Q_091500_0001", L"KnownDevices", L"0"},
                                  {L"Q_091500_0002", L"KnownMessages", L"0"},
                                  {L"Q_091500_0003", L"QueueStatus", L"0"},
                                  {L"Q_091500_0004", L"SubmissionMethods", L"0"},
                                  {L"Q_091500_0005", L"Status", L"105"}});
    // The element expected first in each answered query, by index. The fifth response is left out
    // because it is a refusal and holds a Notification.
    const wchar_t* answers[] = {L"DeviceList", L"MessageService", L"Queue", L"SubmissionMethods"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i], answer.responses[i].GetFirstChildElement().GetNodeName());
    // The job of the Status subscription is unknown: refused, nothing is subscribed.
    EXPECT_EQ(L"Notification", answer.responses[4].GetFirstChildElement().GetNodeName());
    EXPECT_EQ(L"false", answer.responses[4].GetAttribute(L"Subscribed"));
    EXPECT_TRUE(m_controller.Calls().empty());
}

TEST_F(JMFRoadTest, SignalsKeepTheirAnswerUnhandledQueriesAndCommandsAreNotImplemented)
{
    const SAnswer answer = Post("/dorurezizezo/", ReadJMF("MixedFamilies.jmf"));
    ASSERT_EQ(200, answer.status);
    // No device in the path or the JMF: the connector itself.
    EXPECT_EQ(L"ZQL DOR Urezizezo", answer.deviceID);
    EXPECT_EQ(L"1.2", answer.root.GetVersion());
    ExpectBoundResponses(answer, {{L"S_1", L"Status", L"0"},
                                  {L"Q_2", L"Occupation", L"5"},
                                  {L"C_3", L"submitQueueEntry", L"5"},
                                  {L"C_4", L"ReturnQueueEntry", L"5"},
                                  {L"Q_5", L"QueueStatus", L"0"}});
    // The signal gets return code 0 and no content.
    EXPECT_TRUE(answer.responses[0].GetFirstChildElement().isNull());
    // Indices 1 to 3 are Q_2, C_3 and C_4: the code 5 in ReturnCode is repeated as ErrorID inside
    // the notification.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(L"5", answer.responses[i].GetNotification().GetElement(L"Error").GetAttribute(L"ErrorID"));
    EXPECT_EQ(L"Queue", answer.responses[4].GetFirstChildElement().GetNodeName());
}

TEST_F(JMFRoadTest, PathDeviceWinsOverTheJMFsAndUnknownDevicesAreRefused)
{
    const std::wstring jmf = ReadJMF("FiveQueries.jmf");  // DeviceID="Printer1"
    // The path names no device, so the id can come from nowhere but the JMF.
    EXPECT_EQ(L"Printer1", Post("/", jmf).deviceID);
    // Three ways to miss the path check: a device not in the table, the right name in the wrong
    // case, and no leading slash.
    EXPECT_EQ(404, Post("/jc/Printer2", jmf).status);
    EXPECT_EQ(404, Post("/jc/printer1", jmf).status);
    EXPECT_EQ(404, Post("jc/Printer1", jmf).status);
    // The path passes, so the broken XML gets as far as the interpreter and gives 500, not 404.
    EXPECT_EQ(500, Post("/jc/Printer1", L"<JMF").status);
}
} // namespace
