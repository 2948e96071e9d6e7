#include "EchoServer.h"
#include "NetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace
{

std::string WorkFile(const std::string& name)
{
    std::filesystem::create_directories(TEST_WORK_DIR);
    return std::string(TEST_WORK_DIR) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, flushed and closed at the end of this statement, so curl later
    // finds the whole file on disk.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool HasProgram(const char* path)
{
    return std::filesystem::exists(path);
}

} // namespace

TEST(LoopbackHttp, BodiesOfEveryCodingAndSizeTravelBothWays)
{
    CEchoServer server;
    ASSERT_TRUE(server.Ready());
    int sent = 0;
    for (bool chunked : {false, true})
    {
        for (bool deflate : {false, true})
        {
            // Empty, one byte, a pair on either side of the 4096 boundary, and 10 << 20 =
            // 10,485,760 bytes. With two chunked and two deflate settings that makes 2 * 2 * 5 =
            // 20 requests.
            for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(4097), size_t(10u << 20)})
            {
                SCOPED_TRACE(testing::Message() << "chunked " << chunked << " deflate " << deflate << " size " << size);
                const std::string body = MakeBody(size);
                std::unique_ptr<ISocket> socket(
                    CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", server.Port(), nullptr));
                ASSERT_EQ(CodeOf(NetworkErrorPtr(socket->Connect())), NET_NO_ERROR);
                // The unique_ptr holds the socket until Connect has succeeded, so a failed
                // assertion above still frees it.
                CTestMessage client(socket.release(), "POST /echo HTTP/1.1\r\n");
                client.SetCodings(chunked, deflate);
                ASSERT_EQ(CodeOf(NetworkErrorPtr(client.WriteContent(body, "", CHttpUtility::CONTENT_JMF))),
                          NET_NO_ERROR);
                ++sent;

                client.ResetParameters();
                ASSERT_EQ(CodeOf(NetworkErrorPtr(client.ReadHeaders())), NET_NO_ERROR);
                EXPECT_EQ(client.ReadFirstLine(), "HTTP/1.1 200 OK\r");
                EXPECT_EQ(client.Chunked(), chunked);
                EXPECT_EQ(client.Deflate(), deflate);
                std::string answer;
                ASSERT_EQ(CodeOf(client.ReadBody(answer)), NET_NO_ERROR);
                // EXPECT_EQ would print both bodies on a mismatch, up to 10 MiB each.
                EXPECT_TRUE(answer == body) << answer.size() << " bytes instead of " << body.size();
            }
        }
    }
    EXPECT_EQ(server.Requests(), sent);
}

TEST(LoopbackHttp, PythonClientGetsItsBodiesBackOverOneKeptConnection)
{
    if (!HasProgram("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    CEchoServer server;
    ASSERT_TRUE(server.Ready());
    const std::string command = "/usr/bin/python3 " TEST_DATA_DIR "/http_peer.py " + std::to_string(server.Port());
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Must match the number of requests http_peer.py sends.
    EXPECT_EQ(server.Requests(), 20);
}

TEST(LoopbackHttp, CurlUploadsChunkedAndDeflatedBodies)
{
    if (!HasProgram("/usr/bin/curl"))
        GTEST_SKIP() << "/usr/bin/curl is not installed";
    CEchoServer server;
    ASSERT_TRUE(server.Ready());
    const std::string body = MakeBody(3u << 20);
    const std::string bodyFile = WorkFile("curl-body");
    WriteFile(bodyFile, body);

    const std::string compressedFile = WorkFile("curl-body.z");
    WriteFile(compressedFile, Compress(body));

    const std::string url = " http://127.0.0.1:" + std::to_string(server.Port()) + "/echo";
    // No Expect: 100-continue, which would make curl wait a second per upload.
    const std::string common = "/usr/bin/curl -s -S -f -H 'Expect:' -H 'Content-Type: application/vnd.cip4-jmf+xml' ";
    // The deflate case uploads the zlib file as it is, and --compressed makes curl unpack the
    // answer, so both cases compare with the plain body. --data-binary keeps newlines that --data
    // would strip.
    const struct
    {
        const char* m_pName;
        std::string m_options;
    } cases[] = {
        {"chunked", "-H 'Transfer-Encoding: chunked' --data-binary @" + bodyFile},
        {"deflate", "-H 'Content-Encoding: deflate' --compressed --data-binary @" + compressedFile},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        const std::string answerFile = WorkFile(std::string("curl-answer-") + entry.m_pName);
        const std::string command = common + entry.m_options + " -o " + answerFile + url;
        // With -f curl exits non-zero on an HTTP status of 400 or more, so this check also covers
        // the server's reply.
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(ReadFile(answerFile) == body);
    }
}
