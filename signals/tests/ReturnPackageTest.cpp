/*
 * Hands finished tickets to the status signal generator and checks what reaches a local recording
 * server. Each posted request is written to disk and split into parts by a Python script, so the
 * package is judged by an independent MIME reader. Part 0 must then parse as the JMF that names
 * the job as completed or aborted, and part 1 must hold the job's JDF. An address that was not
 * registered must receive nothing.
 */
#include "SignalTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace SignalTest;

namespace
{
const wchar_t* const COMPLETED_JDF = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" "
                                     L"JobID=\"J7\" Status=\"Completed\" Version=\"1.3\"/>";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

class ReturnPackageTest : public SignalDatabaseTest
{
protected:
    // The JMF of a posted package as read by Python's email package.
    JDF::JDFJMF ReadCommand(const std::string& request, const std::string& name)
    {
        // The case name becomes a folder name and part of a shell command in single quotes, so it
        // must be unique in the table and hold no single quote.
        const std::filesystem::path folder = WorkFolder() / name;
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the request is
        // complete on disk before the script opens it.
        std::ofstream(folder / "request", std::ios::binary)
            << RawRequestHeader(request, "content-type") << "\n" << RawRequestBody(request);
        const std::string command = "/usr/bin/python3 '" PACKAGE_READER "' '" + (folder / "request").string() + "' '"
                                    + folder.string() + "' > '" + (folder / "parts").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "parts");
        EXPECT_NE(ReadFile(folder / "parts").find("part 1: application/vnd.cip4-jdf+xml"), std::string::npos);
        EXPECT_NE(ReadFile(folder / "part-1").find("JobID=\"J7\""), std::string::npos);
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(ReadFile(folder / "part-0")));
        return parser.GetDocument().GetJMFRoot();
    }
};

TEST_F(ReturnPackageTest, AFinishedJobGoesBackToARegisteredReturnAddressOnly)
{
    CRecordingServer receiver(OK_REPLY);
    ASSERT_TRUE(receiver.Ready());
    const std::wstring registered = UrlOf(receiver, "/return");
    Register(registered);
    // Status 11 is expected under completed and 9 under aborted. The last row repeats 11 on the
    // same server with another path, so only the registration differs.
    const struct
    {
        const char* name;
        int status;
        std::wstring url;
        std::vector<JDF::WString> completed;
        std::vector<JDF::WString> aborted;
    } cases[] = {
        {"printed", 11, registered, {L"J7"}, {}},
        {"not printed", 9, registered, {}, {L"J7"}},
        {"an unregistered address", 11, UrlOf(receiver, "/unregistered"), {}, {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TicketTableRecord ticket;
        ticket.m_queueEntryId = L"qe-7";
        ticket.m_jdf = COMPLETED_JDF;
        ticket.m_jobId = L"J7";
        ticket.m_holdDeviceId = L"DEV1";
        ticket.m_status = test.status;
        ticket.m_jmfReturnUrl = test.url;
        // The server is shared by the cases and its list keeps growing, so each case compares with
        // the count before it.
        const size_t before = receiver.Requests().size();

        Generate([&](CStatusSignalGeneratorThread& generator) {
            EXPECT_EQ(generator.GenerateReuturnQueueEntry(&ticket), 0);
        });

        const std::vector<std::string> posted = receiver.Requests();
        if (test.url != registered)
        {
            EXPECT_EQ(posted.size(), before);
            continue;
        }
        ASSERT_EQ(posted.size(), before + 1);
        const JDF::JDFJMF jmf = ReadCommand(posted.back(), test.name);
        const JDF::JDFReturnQueueEntryParams params =
            jmf.GetMessageElement(JDF::JDFMessage::Family_Command, JDF::JDFMessage::Type_ReturnQueueEntry)
                .GetReturnQueueEntryParams();
        EXPECT_EQ(params.GetCompleted(), test.completed);
        EXPECT_EQ(params.GetAborted(), test.aborted);
    }
}
