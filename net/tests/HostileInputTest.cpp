#include "Loopback.h"
#include "NetTestHelpers.h"
#include "TestMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <zlib.h>

namespace
{

const std::string kChunkedHead = "POST /x HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n";

std::string HeaderLineOfLength(size_t length) // carriage return included
{
    return "x-long: " + std::string(length - 9, 'a') + "\r\n";
}

std::string ManyLines(const std::string& line, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += line;
    return lines;
}

} // namespace

// Requests a peer got wrong, over a real connection: each is refused with a
// clear error and marked as a bad request, and nothing is buffered beyond
// the bounds.
TEST(HostileInput, EveryBreachIsABadRequest)
{
    const std::string bomb = Compress(std::string(10u << 20, '\0'), 9);
    const struct
    {
        const char* m_pName;
        std::string m_request;
        std::function<void(SHttpLimits&)> m_limits;
        int m_nCode;
        int m_nLastErrorCode;
    } cases[] = {
        {"negative chunk size", kChunkedHead + "-2\r\nxx\r\n0\r\n\r\n", nullptr, NET_INVALID_HEADER,
         NET_INVALID_HEADER},
        {"chunk size beyond any int", kChunkedHead + "fffffffffffffffffff\r\nxx\r\n0\r\n\r\n", nullptr,
         NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"chunk size that is no number", kChunkedHead + "5\r\nhello\r\nzz\r\n0\r\n\r\n", nullptr,
         NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"chunk above the bound", kChunkedHead + "100001\r\n", [](SHttpLimits& l) { l.m_nMaxChunkSize = 1u << 20; },
         NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"header line one over the bound", "POST /x HTTP/1.1\r\n" + HeaderLineOfLength(2048) + "\r\n", nullptr,
         NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"header line at the bound", "POST /x HTTP/1.1\r\n" + HeaderLineOfLength(2047) + "\r\n", nullptr,
         NET_NO_ERROR, NET_NO_ERROR},
        {"too many header lines", "POST /x HTTP/1.1\r\n" + ManyLines("x-h: 1\r\n", 300) + "\r\n", nullptr,
         NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"announced text body above the bound", "POST /x HTTP/1.1\r\ncontent-length: 5000\r\n\r\n",
         [](SHttpLimits& l) { l.m_nMaxTextBodySize = 4096; }, NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"chunked text body above the bound",
         kChunkedHead + "bb8\r\n" + std::string(3000, 'a') + "\r\nbb8\r\n" + std::string(3000, 'b') + "\r\n0\r\n\r\n",
         [](SHttpLimits& l) { l.m_nMaxTextBodySize = 4096; }, NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"decompression bomb",
         "POST /x HTTP/1.1\r\ncontent-encoding: deflate\r\ncontent-length: " + std::to_string(bomb.size()) +
             "\r\n\r\n" + bomb,
         [](SHttpLimits& l) { l.m_nMaxInflatedSize = 1u << 20; }, NET_INVALID_HEADER, NET_INVALID_HEADER},
        {"deflate body that is not zlib",
         "POST /x HTTP/1.1\r\ncontent-encoding: deflate\r\ncontent-length: 12\r\n\r\nnot deflated", nullptr,
         NET_PARSING_ERROR, NET_INVALID_HEADER},
        {"endless trailer", kChunkedHead + "0\r\n" + ManyLines("x-t: 1\r\n", 300) + "\r\n", nullptr,
         NET_INVALID_HEADER, NET_INVALID_HEADER},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        SConnectedPair pair;
        ASSERT_TRUE(pair.Ready());
        ASSERT_FALSE(NetworkErrorPtr(pair.m_pClient->Write(entry.m_request.data(),
                                                           static_cast<unsigned int>(entry.m_request.size()))));
        pair.m_pClient.reset(); // a request that wants more reads a closed peer, never hangs

        CTestMessage message(pair.m_pServer.release());
        SHttpLimits limits;
        if (entry.m_limits)
            entry.m_limits(limits);
        message.SetLimits(limits);
        NetworkErrorPtr error(message.ReadHeaders());
        std::string body;
        if (!error)
            error = message.ReadBody(body);
        EXPECT_EQ(CodeOf(error), entry.m_nCode) << (error ? error->GetExtendedError() : "");
        EXPECT_EQ(message.LastErrorCode(), entry.m_nLastErrorCode);
        EXPECT_LE(body.size(), limits.m_nMaxTextBodySize);
    }
}
