#include "NetTestHelpers.h"
#include "ScriptedSocket.h"
#include "TestMessage.h"

#include <gtest/gtest.h>

TEST(HttpHeaders, HeaderSetsGiveTheirFlags)
{
    using Type = CHttpUtility::eContentType;
    const struct
    {
        const char* m_pHeaders;
        int m_nLength;
        Type m_eType;
        bool m_bChunked;
        bool m_bDeflate;
        bool m_bKeepAlive;
    } cases[] = {
        {"", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Content-Length: 42\r\n", 42, CHttpUtility::CONTENT_JMF, false, false, false},
        {"CONTENT-LENGTH:42\r\n", 42, CHttpUtility::CONTENT_JMF, false, false, false},
        {"content-length: 17abc\r\n", 17, CHttpUtility::CONTENT_JMF, false, false, false},
        {"content-length: none\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Transfer-Encoding: Chunked\r\n", 0, CHttpUtility::CONTENT_JMF, true, false, false},
        {"transfer-encoding: chunked, gzip\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Content-Type: multipart/related\r\n", 0, CHttpUtility::CONTENT_MIME, false, false, false},
        {"Content-Type: multipart/related; boundary=xyz\r\n", 0, CHttpUtility::CONTENT_MIME, false, false, false},
        {"Content-Type: Multipart/Related ;type=\"application/vnd.cip4-jmf+xml\"\r\n", 0, CHttpUtility::CONTENT_MIME,
         false, false, false},
        {"Content-Type: multipart/relatedness\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Content-Type: multipart/mixed; boundary=xyz\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Content-Type: text/xml\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"Content-Encoding: DEFLATE\r\n", 0, CHttpUtility::CONTENT_JMF, false, true, false},
        {"Connection: Keep-Alive\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, true},
        {"Connection: keep-alive\r\nConnection: close\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, true},
        {"Connection: keep-alive\t\r\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
        {"X-Other: 1\r\nHost: h:80\n", 0, CHttpUtility::CONTENT_JMF, false, false, false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pHeaders);
        auto* socket = new CScriptedSocket(std::string("POST /x HTTP/1.1\r\n") + entry.m_pHeaders + "\r\n", {5});
        CTestMessage message(socket);
        EXPECT_EQ(CodeOf(message.ReadHeaders()), NET_NO_ERROR);
        EXPECT_EQ(message.ReadFirstLine(), "POST /x HTTP/1.1\r");
        EXPECT_EQ(message.ContentLength(), entry.m_nLength);
        EXPECT_EQ(message.ContentType(), entry.m_eType);
        EXPECT_EQ(message.Chunked(), entry.m_bChunked);
        EXPECT_EQ(message.Deflate(), entry.m_bDeflate);
        EXPECT_EQ(message.KeepAlive(), entry.m_bKeepAlive);
        EXPECT_EQ(socket->Unread(), 0u);
    }
}

TEST(HttpHeaders, RefusedLinesFailTheHeaderBlock)
{
    const struct
    {
        const char* m_pName;
        std::string m_input;
        int m_nCode;
        int m_nLastErrorCode;
    } cases[] = {
        {"line without colon", "POST /x HTTP/1.1\r\nconnection: keep-alive\r\nno colon here\r\n\r\n", NET_PARSING_ERROR,
         NET_INVALID_HEADER},
        {"first line refused", "refuse this\r\n\r\n", NET_PARSING_ERROR, NET_NO_ERROR},
        {"peer closes mid-block", "POST /x HTTP/1.1\r\nconnection: keep-alive\r\n", NET_PEER_SOCKET_CLOSED,
         NET_NO_ERROR},
        {"negative length", "POST /x HTTP/1.1\r\ncontent-length: -5\r\n\r\n", NET_PARSING_ERROR, NET_INVALID_HEADER},
        {"length beyond an int", "POST /x HTTP/1.1\r\ncontent-length: 99999999999\r\n\r\n", NET_PARSING_ERROR,
         NET_INVALID_HEADER},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        CTestMessage message(new CScriptedSocket(entry.m_input));
        EXPECT_EQ(CodeOf(message.ReadHeaders()), entry.m_nCode);
        EXPECT_EQ(message.LastErrorCode(), entry.m_nLastErrorCode);
        EXPECT_FALSE(message.KeepAlive());
    }
}

TEST(HttpHeaders, BlankLineInPlaceOfTheFirstLineEndsTheBlock)
{
    CTestMessage message(new CScriptedSocket("\r\ncontent-length: 5\r\n\r\n"));
    EXPECT_EQ(CodeOf(message.ReadHeaders()), NET_NO_ERROR);
    EXPECT_EQ(message.ReadFirstLine(), "");
    EXPECT_EQ(message.ContentLength(), 0);
}

TEST(HttpHeaders, SplitStringsTrimsBlanksAndLineEndsButNotTabs)
{
    const struct
    {
        const char* m_pLine;
        const char* m_pSeparator;
        bool m_bSplit;
        const char* m_pName;
        const char* m_pValue;
    } cases[] = {
        {"name:  value  \r\n", ":", true, "name", "value"},
        {"name :value", ":", true, "name ", "value"},
        {"name:\tvalue\t\r", ":", true, "name", "\tvalue\t"},
        {"name:", ":", true, "name", ""},
        {"a:b:c", ":", true, "a", "b:c"},
        {"no separator", ":", false, "old", "old"},
        {"POST /path HTTP/1.1\r", " HTTP", true, "POST /path", "HTTP/1.1"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pLine);
        std::string name = "old";
        std::string value = "old";
        EXPECT_EQ(CHttpUtility::SplitStrings(entry.m_pLine, name, value, entry.m_pSeparator), entry.m_bSplit);
        EXPECT_EQ(name, entry.m_pName);
        EXPECT_EQ(value, entry.m_pValue);
    }
}

TEST(HttpHeaders, WrittenBlocksFollowTheFlagsOfTheConnection)
{
    const struct
    {
        const char* m_pName;
        bool m_bChunked;
        bool m_bDeflate;
        bool m_bKeepAlive;
        bool m_bProxy;
        CHttpUtility::eContentType m_eType;
        const char* m_pExpected;
    } cases[] = {
        {"plain jmf", false, false, false, false, CHttpUtility::CONTENT_JMF,
         "content-type:application/vnd.cip4-jmf+xml\r\ncontent-length:10\r\nconnection:close\r\n\r\n"},
        {"through a proxy", false, false, false, true, CHttpUtility::CONTENT_JMF,
         "content-type:application/vnd.cip4-jmf+xml\r\ncontent-length:10\r\nProxy-Connection:keep-alive\r\n\r\n"},
        {"kept alive", false, false, true, false, CHttpUtility::CONTENT_HTML,
         "content-type:text/html\r\ncontent-length:10\r\n\r\n"},
        {"chunked mime", true, false, false, false, CHttpUtility::CONTENT_MIME,
         "content-type:multipart/related\r\ntransfer-encoding:chunked\r\nconnection:close\r\n\r\n"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        auto* socket = new CScriptedSocket();
        CTestMessage message(socket, "HTTP/1.1 200 OK\r\n");
        message.SetCodings(entry.m_bChunked, entry.m_bDeflate);
        message.SetKeepAlive(entry.m_bKeepAlive);
        message.SetThroughProxy(entry.m_bProxy);
        EXPECT_EQ(CodeOf(message.WriteContent("0123456789", "", entry.m_eType)), NET_NO_ERROR);
        const std::string& output = socket->Output();
        const std::string expected = std::string("HTTP/1.1 200 OK\r\n") + entry.m_pExpected;
        EXPECT_EQ(output.substr(0, expected.size()), expected);
    }
}

TEST(HttpHeaders, DeflatedBodyAnnouncesItsCompressedLength)
{
    auto* socket = new CScriptedSocket();
    CTestMessage message(socket, "HTTP/1.1 200 OK\r\n");
    message.SetCodings(false, true);
    const std::string body(5000, 'a');
    EXPECT_EQ(CodeOf(message.WriteContent(body, "", CHttpUtility::CONTENT_JMF)), NET_NO_ERROR);
    const std::string& output = socket->Output();
    const size_t headerEnd = output.find("\r\n\r\n") + 4;
    const std::string header = output.substr(0, headerEnd);
    EXPECT_NE(header.find("content-encoding:deflate\r\n"), std::string::npos);
    EXPECT_NE(header.find("content-length:" + std::to_string(output.size() - headerEnd) + "\r\n"), std::string::npos);
    EXPECT_LT(output.size() - headerEnd, body.size());
    // The header and the compressed body leave in one write.
    EXPECT_EQ(socket->Writes(), 1u);
}

TEST(HttpHeaders, TheHeaderBlockLeavesOnceInTheBodysFirstWrite)
{
    // A short message is one write (one segment on the wire); a long one
    // carries its header in the first piece's write and in no other.
    const size_t longBody = 3 * CHttpReadWrite::WRITE_PIECE_SIZE + 1;
    const struct
    {
        const char* m_pName;
        bool m_bChunked;
        bool m_bDeflate;
        size_t m_nBodySize;
        size_t m_nWrites;
    } cases[] = {
        {"empty", false, false, 0, 1},
        {"short", false, false, 10, 1},
        {"long", false, false, longBody, 4},
        {"short chunked", true, false, 10, 1},
        {"short deflated and chunked", true, true, 10, 1},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        auto* socket = new CScriptedSocket();
        CTestMessage message(socket, "HTTP/1.1 200 OK\r\n");
        message.SetCodings(entry.m_bChunked, entry.m_bDeflate);
        const std::string body(entry.m_nBodySize, 'b');
        EXPECT_EQ(CodeOf(message.WriteContent(body, "", CHttpUtility::CONTENT_JMF)), NET_NO_ERROR);
        const std::string& output = socket->Output();
        EXPECT_EQ(socket->Writes(), entry.m_nWrites);
        EXPECT_EQ(output.rfind("HTTP/1.1 200 OK\r\n"), 0u);
        const size_t headerEnd = output.find("\r\n\r\n") + 4;
        if (!entry.m_bChunked)
        {
            EXPECT_TRUE(output.substr(headerEnd) == body);
        }
    }
}
