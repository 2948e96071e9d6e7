/*
 * Puts plain TCP sockets through their contract using three kinds of peer: a loopback listener
 * with a connected pair, a Unix socket pair adopted by descriptor, and a scripted socket that
 * hands out its bytes in chosen portions. CodeOf takes ownership of each returned error and
 * reduces it to a number that can be compared. Tests on a connected pair assert Ready() first,
 * because the pair's pointers stay null when the setup fails. The line tests pin down one
 * convention: ReadLine drops the line feed, keeps a carriage return and ends the text with a zero
 * byte.
 */
#include "ClientSocket.h"
#include "ListenSocket.h"
#include "Loopback.h"
#include "NetTestHelpers.h"
#include "ScriptedSocket.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/socket.h>

namespace
{

std::string ReadLineText(ISocket& socket, unsigned int size, unsigned int& count)
{
    // Filled with 'X' so that a missing terminator shows: after reading "a" into 8 bytes, the text
    // must stop at a zero byte instead of running on into the filler.
    std::string buffer(size, 'X');
    EXPECT_EQ(CodeOf(socket.ReadLine(&buffer[0], size, count)), NET_NO_ERROR);
    return std::string(buffer.c_str());
}

} // namespace

TEST(ClientSocket, ConnectFailuresAreInvalidAddressAndLeaveNoDescriptor)
{
    SListener listener; // keeps one port open to find a closed one next to it
    ASSERT_TRUE(listener.Ready());
    const struct
    {
        const wchar_t* m_pHost;
        int m_nPort;
    } cases[] = {
        {L"no-such-host.invalid", 80},
        {L"127.0.0.1", FreePort()}, // nothing listens
        {L"127.0.0.1", 0},
        {L"127.0.0.1", -5},
    };
    for (const auto& entry : cases)
    {
        CClientSocket client(entry.m_pHost, entry.m_nPort);
        // An unknown name, a refused connection and a port out of range all report the same code,
        // so callers cannot tell them apart by it.
        EXPECT_EQ(CodeOf(client.Connect()), NET_INVALID_ADDRESS);
        EXPECT_FALSE(client.IsValid());
    }
}

TEST(ClientSocket, BytesTravelBothWaysAndEndWithPeerClosed)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    EXPECT_EQ(CodeOf(pair.m_pClient->Write("hello", 5)), NET_NO_ERROR);
    // An empty write succeeds and adds nothing to the stream: the server's read below still gets
    // exactly the 5 bytes of "hello".
    EXPECT_EQ(CodeOf(pair.m_pClient->Write("", 0)), NET_NO_ERROR);
    char buffer[16] = {};
    unsigned int count = 0;
    ASSERT_EQ(CodeOf(pair.m_pServer->Read(buffer, sizeof(buffer), count)), NET_NO_ERROR);
    EXPECT_EQ(std::string(buffer, count), "hello");

    EXPECT_EQ(CodeOf(pair.m_pServer->Write("back", 4)), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(pair.m_pClient->Read(buffer, sizeof(buffer), count)), NET_NO_ERROR);
    EXPECT_EQ(std::string(buffer, count), "back");

    pair.m_pClient.reset();
    // A failed read must leave count alone. The odd value 77 would reveal a read that sets it to 0
    // at the end of the stream.
    count = 77;
    EXPECT_EQ(CodeOf(pair.m_pServer->Read(buffer, sizeof(buffer), count)), NET_PEER_SOCKET_CLOSED);
    EXPECT_EQ(count, 77u);
}

TEST(ClientSocket, WritingToAClosedPeerFailsWithoutEndingTheProcess)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    pair.m_pServer.reset();
    const std::string block(64 * 1024, 'x');
    int code = NET_NO_ERROR;
    // The first writes may succeed, because the system only queues the bytes and the peer's reset
    // arrives later. Up to 100 blocks of 64 KiB, about 6.5 MB, give the error time to show. The
    // write must return it; a broken-pipe signal left at its default would end the whole test
    // program here.
    for (int attempt = 0; attempt < 100 && code == NET_NO_ERROR; ++attempt)
        code = CodeOf(pair.m_pClient->Write(block.data(), static_cast<unsigned int>(block.size())));
    EXPECT_EQ(code, NET_UNSPECIFIED_ERROR);
}

TEST(ClientSocket, AdoptedDescriptorIsConnectedAndValid)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    CClientSocket first(ends[0]);
    CClientSocket second(ends[1]);
    EXPECT_TRUE(first.IsValid());
    // An adopted descriptor has no host or port to connect to, so Connect has to accept the
    // existing connection and report success.
    EXPECT_EQ(CodeOf(first.Connect()), NET_NO_ERROR);
    EXPECT_EQ(CodeOf(first.Write("a\n", 2)), NET_NO_ERROR);
    unsigned int count = 0;
    EXPECT_EQ(ReadLineText(second, 8, count), "a");
}

TEST(ClientSocket, ReadLineSplitsLinesWhereverTheBytesArrive)
{
    const struct
    {
        const char* m_pName;
        std::string m_input;
        // Includes the terminator: with 8, a line of 20 characters comes out as pieces of 7, 7 and
        // 6, and only the last one uses up the line feed.
        unsigned int m_nBufferSize;
        std::vector<std::string> m_lines;
    } cases[] = {
        {"carriage return stays", "abc\r\n", 16, {"abc\r"}},
        {"lone line feed", "\n", 16, {""}},
        {"long line continues", "0123456789abcdefghij\n", 8, {"0123456", "789abcd", "efghij"}},
        {"zero byte ends a line", std::string("ab\0cd\n", 6), 16, {"ab", "cd"}},
        {"lines back to back", "one\r\ntwo\n\r\n", 16, {"one\r", "two", "\r"}},
    };
    // Sizes of successive receives, repeated in a cycle; the empty schedule sets no limit. For
    // "abc\r\n", {1} parts the carriage return from the line feed, {2, 1} delivers "ab", "c",
    // "\r\n", and {3} delivers "abc", "\r\n".
    const std::vector<std::vector<unsigned int>> schedules = {{}, {1}, {2, 1}, {3}};
    for (const auto& entry : cases)
    {
        for (const auto& schedule : schedules)
        {
            SCOPED_TRACE(entry.m_pName);
            CScriptedSocket socket(entry.m_input, schedule);
            for (const std::string& expected : entry.m_lines)
            {
                unsigned int count = 0;
                EXPECT_EQ(ReadLineText(socket, entry.m_nBufferSize, count), expected);
                // The count leaves out the terminator and the dropped line end, so "ab" ended by a
                // zero byte counts 2.
                EXPECT_EQ(count, expected.size());
            }
            // Covers both the script and the bytes already received but not yet handed out, so a
            // line feed left behind would fail here.
            EXPECT_EQ(socket.Unread(), 0u);
        }
    }
}

TEST(ClientSocket, ReadHandsOutWhatReadLineReceivedAhead)
{
    // Without a schedule one receive can bring all 16 bytes, leaving the 10 after the first line
    // in the socket's own buffer. Read has to deliver those before it asks for more.
    CScriptedSocket socket("head\r\nbody-bytes");
    unsigned int count = 0;
    EXPECT_EQ(ReadLineText(socket, 64, count), "head\r");
    char buffer[4];
    std::string rest;
    // Ends when the exhausted script reports a closed peer. The 4-byte buffer forces the remainder
    // out over several reads.
    while (CodeOf(socket.Read(buffer, sizeof(buffer), count)) == NET_NO_ERROR)
        rest.append(buffer, count);
    EXPECT_EQ(rest, "body-bytes");
}

TEST(ClientSocket, ReadLineOverLoopbackKeepsLinesApart)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::string text = "first\r\nsecond line\r\n\r\ntail";
    ASSERT_EQ(CodeOf(pair.m_pClient->Write(text.data(), static_cast<unsigned int>(text.size()))), NET_NO_ERROR);
    unsigned int count = 0;
    EXPECT_EQ(ReadLineText(*pair.m_pServer, 2048, count), "first\r");
    EXPECT_EQ(ReadLineText(*pair.m_pServer, 2048, count), "second line\r");
    EXPECT_EQ(ReadLineText(*pair.m_pServer, 2048, count), "\r");
    char buffer[8];
    // The tail has no line feed, so it is fetched with Read, which does not wait for a line to
    // end.
    ASSERT_EQ(CodeOf(pair.m_pServer->Read(buffer, sizeof(buffer), count)), NET_NO_ERROR);
    EXPECT_EQ(std::string(buffer, count), "tail");
}

// A read that waits for a deadline a fraction of a millisecond away ends
// at the deadline, not a moment before it as a silent time-out.
TEST(ClientSocket, ASilentPeerMeetsTheReceiveDeadlineNotTheTimeOut)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    // The receive deadline belongs to the concrete class, not to the interface the pair holds. The
    // pair keeps ownership; this pointer is only borrowed.
    auto* socket = dynamic_cast<CClientSocket*>(pair.m_pServer.get());
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(CodeOf(socket->SetTimeOut(5)), NET_NO_ERROR);
    // None is a whole number of milliseconds: a wait cut down from 20.7 ms to 20 ms would end 0.7
    // ms early and look like a time-out.
    for (const int microseconds : {20700, 30900, 40500})
    {
        socket->SetReceiveDeadline(std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds));
        char buffer[8];
        unsigned int count = 0;
        NetworkErrorPtr error(socket->ReadLine(buffer, sizeof(buffer), count));
        socket->ClearReceiveDeadline();
        ASSERT_TRUE(error);
        // The text is compared, since it is what names the deadline as the cause.
        EXPECT_EQ(error->GetExtendedError(), std::string("Receive deadline passed"));
    }
}

TEST(ListenSocket, RefusesEveryStepBeforeConnect)
{
    CListenSocket listener(static_cast<unsigned int>(FreePort()));
    // A non-null marker that is never dereferenced; it proves that Accept clears its output even
    // when it fails.
    ISocket* accepted = reinterpret_cast<ISocket*>(1);
    EXPECT_EQ(CodeOf(listener.Listen()), NET_SOCKET_NOT_INITIALIZED);
    EXPECT_EQ(CodeOf(listener.Accept(accepted)), NET_SOCKET_NOT_INITIALIZED);
    EXPECT_EQ(accepted, nullptr);
    EXPECT_EQ(CodeOf(listener.Bind()), NET_SOCKET_NOT_INITIALIZED);
}

TEST(ListenSocket, BindingAPortInUseFails)
{
    SListener first;
    ASSERT_TRUE(first.Ready());
    CListenSocket second(static_cast<unsigned int>(first.m_nPort));
    // Connect on a listening socket does not claim the port, so it succeeds even here; the
    // conflict only appears at Bind.
    EXPECT_EQ(CodeOf(second.Connect()), NET_NO_ERROR);
    EXPECT_EQ(CodeOf(second.Bind()), NET_BIND_FAILED);
}

TEST(ListenSocket, PortZeroIsAnInvalidAddress)
{
    CListenSocket listener(0);
    EXPECT_EQ(CodeOf(listener.Connect()), NET_NO_ERROR);
    // The system would take port 0 as a request for any free port. The socket refuses it instead,
    // and does so at Bind, not at Connect.
    EXPECT_EQ(CodeOf(listener.Bind()), NET_INVALID_ADDRESS);
}

TEST(Sockets, TimeOutIsTakenAndAttributesAreNot)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    std::wstring name = L"name";
    std::wstring value = L"value";
    for (ISocket* socket : {pair.m_listener.m_pSocket.get(), pair.m_pClient.get(), pair.m_pServer.get()})
    {
        EXPECT_EQ(CodeOf(socket->SetTimeOut(120)), NET_NO_ERROR);
        EXPECT_EQ(CodeOf(socket->SetAttribute(name, value)), NET_METHOD_UNSUPPORTED);
        // Plain sockets have to accept the call with null settings as well; nothing is checked
        // beyond its return.
        socket->SetCertificateInfo(nullptr);
    }
}
