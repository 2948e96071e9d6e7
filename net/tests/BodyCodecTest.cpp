#include "ChunkedReadWrite.h"
#include "DeflateReadWrite.h"
#include "InflateReadWrite.h"
#include "NetTestHelpers.h"
#include "ScriptedSocket.h"
#include "TestMessage.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <iterator>
#include <memory>

namespace
{

std::string Chunk(const std::string& data)
{
    char size[16];
    snprintf(size, sizeof(size), "%zx", data.size());
    return std::string(size) + "\r\n" + data + "\r\n";
}

} // namespace

TEST(ChunkedCodec, WritesThreeHundredByteChunksAndTheLastChunk)
{
    const std::string body = MakeBody(650);
    CScriptedSocket socket;
    CChunkedReadWrite codec(0);
    EXPECT_EQ(codec.Write(&socket, body), CHttpReadWrite::COMPLETE);
    EXPECT_EQ(socket.Output(), "12c\r\n" + body.substr(0, 300) + "\r\n12c\r\n" + body.substr(300, 300) + "\r\n32\r\n" +
                                   body.substr(600) + "\r\n0\r\n\r\n");

    CScriptedSocket empty;
    EXPECT_EQ(codec.Write(&empty, ""), CHttpReadWrite::COMPLETE);
    EXPECT_EQ(empty.Output(), "0\r\n\r\n");
}

TEST(ChunkedCodec, SizeLinesAreHexDigitsWithAnOptionalExtension)
{
    const struct
    {
        const char* m_pLine;
        CChunkedReadWrite::eChunkSize m_eResult;
        unsigned int m_nSize;
    } cases[] = {
        {"1A;name=value\r", CChunkedReadWrite::SIZE_OK, 26},
        {"12c\r", CChunkedReadWrite::SIZE_OK, 300},
        {"  ff \r", CChunkedReadWrite::SIZE_OK, 255},
        {"0", CChunkedReadWrite::SIZE_OK, 0},
        {"100000\r", CChunkedReadWrite::SIZE_OK, 0x100000},
        {"100001\r", CChunkedReadWrite::SIZE_TOO_LARGE, 0},
        {"ffffffffffffffffffff\r", CChunkedReadWrite::SIZE_TOO_LARGE, 0},
        {"-2\r", CChunkedReadWrite::SIZE_INVALID, 0},
        {"+2\r", CChunkedReadWrite::SIZE_INVALID, 0},
        {"0x10\r", CChunkedReadWrite::SIZE_INVALID, 0},
        {"zz\r", CChunkedReadWrite::SIZE_INVALID, 0},
        {"12 34\r", CChunkedReadWrite::SIZE_INVALID, 0},
        {";ext\r", CChunkedReadWrite::SIZE_INVALID, 0},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pLine);
        unsigned int size = 0;
        EXPECT_EQ(CChunkedReadWrite::ParseChunkSize(entry.m_pLine, 0x100000, size), entry.m_eResult);
        EXPECT_EQ(size, entry.m_nSize);
    }
}

TEST(ChunkedCodec, ReadsChunksWholeAndDropsTheTrailer)
{
    const std::string data = MakeBody(26);
    CScriptedSocket socket("1A;ext=1\r\n" + data + "\r\n" + Chunk("xyz") + "0\r\nx-trailer: 1\r\n\r\nNEXT", {3, 1});
    CChunkedReadWrite codec(0);
    std::string piece;
    EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::MORE_DATA);
    EXPECT_EQ(piece, data);
    EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::MORE_DATA);
    EXPECT_EQ(piece, "xyz");
    EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::COMPLETE);
    EXPECT_EQ(piece, "");
    EXPECT_EQ(socket.Unread(), 4u);
}

TEST(PlainCodec, ReadsPiecesOfAtMost4096Bytes)
{
    const std::string body = MakeBody(10000);
    CScriptedSocket socket(body);
    CHttpReadWrite codec(10000);
    std::vector<CHttpReadWrite::eHttpReadWriteStatus> statuses;
    std::string all;
    std::string piece;
    do
    {
        statuses.push_back(codec.Read(&socket, piece));
        EXPECT_LE(piece.size(), 4096u);
        all += piece;
    } while (statuses.back() == CHttpReadWrite::MORE_DATA);
    EXPECT_EQ(all, body);
    EXPECT_EQ(statuses, (std::vector<CHttpReadWrite::eHttpReadWriteStatus>{
                            CHttpReadWrite::MORE_DATA, CHttpReadWrite::MORE_DATA, CHttpReadWrite::COMPLETE}));

    CHttpReadWrite empty(0);
    EXPECT_EQ(empty.Read(&socket, piece), CHttpReadWrite::COMPLETE);
    EXPECT_EQ(piece, "");

    // Without a length the body runs to the peer's orderly end.
    CScriptedSocket ending(body);
    CHttpReadWrite untilEnd(-1);
    all.clear();
    statuses.clear();
    do
    {
        statuses.push_back(untilEnd.Read(&ending, piece));
        EXPECT_LE(piece.size(), 4096u);
        all += piece;
    } while (statuses.back() == CHttpReadWrite::MORE_DATA);
    EXPECT_EQ(all, body);
    EXPECT_EQ(statuses.back(), CHttpReadWrite::COMPLETE);
}

TEST(DeflateCodec, CompressesToAZlibStreamEvenWhenEmpty)
{
    for (const std::string& body : {std::string(), MakeBody(20000)})
    {
        CDeflateReadWrite codec(false, 0);
        const unsigned int length = codec.GetContentLength(body);
        EXPECT_GT(length, 0u);
        CScriptedSocket socket;
        EXPECT_EQ(codec.Write(&socket, body), CHttpReadWrite::COMPLETE);
        ASSERT_EQ(socket.Output().size(), length);
        std::string back(body.size() + 1, '\0');
        uLongf backLength = static_cast<uLongf>(back.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&back[0]), &backLength,
                             reinterpret_cast<const Bytef*>(socket.Output().data()), length),
                  Z_OK);
        back.resize(backLength);
        EXPECT_EQ(back, body);
    }
    std::string piece;
    CScriptedSocket socket;
    EXPECT_EQ(CDeflateReadWrite(false, 0).Read(&socket, piece), CHttpReadWrite::FAILED);
}

TEST(InflateCodec, HandsOutTheWholeBodyAndFinishesTheTransfer)
{
    const std::string body = MakeBody(300000);
    const std::string compressed = Compress(body);
    std::string chunked;
    for (size_t offset = 0; offset < compressed.size(); offset += 1000)
        chunked += Chunk(compressed.substr(offset, 1000));
    chunked += "0\r\n\r\n";

    for (bool overChunks : {false, true})
    {
        SCOPED_TRACE(overChunks);
        const std::string& transfer = overChunks ? chunked : compressed;
        CScriptedSocket socket(transfer + "NEXT", {777});
        CInflateReadWrite codec(overChunks, static_cast<int>(compressed.size()));
        std::string piece;
        EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::COMPLETE);
        EXPECT_EQ(piece, body);
        EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::COMPLETE);
        EXPECT_EQ(piece, "");
        EXPECT_EQ(socket.Unread(), 4u);
    }
}

TEST(InflateCodec, BrokenStreamsFailWithParsingError)
{
    const std::string compressed = Compress(MakeBody(5000));
    const struct
    {
        const char* m_pName;
        std::string m_transfer;
    } cases[] = {
        {"not zlib", "this is not a zlib stream at all"},
        {"truncated", compressed.substr(0, compressed.size() / 2)},
        {"empty", ""},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        CScriptedSocket socket(entry.m_transfer);
        CInflateReadWrite codec(false, static_cast<int>(entry.m_transfer.size()));
        std::string piece;
        EXPECT_EQ(codec.Read(&socket, piece), CHttpReadWrite::FAILED);
        NetworkErrorPtr error;
        codec.GetLastError(error);
        EXPECT_EQ(CodeOf(error), NET_PARSING_ERROR);
        EXPECT_EQ(piece, "");
    }
}

// Every coding and size, written by one message end and read by another
// through receives split at awkward places; a second message follows on
// the same stream and must be read intact.
TEST(BodyRoundTrip, EveryCodingAndSizeSurvivesAwkwardSplits)
{
    const size_t sizes[] = {0, 1, 4096, 4097, 10u << 20};
    const std::vector<std::vector<unsigned int>> schedules = {{}, {1, 7, 4095}, {4097, 2, 300}};
    for (bool chunked : {false, true})
    {
        for (bool deflate : {false, true})
        {
            for (size_t size : sizes)
            {
                const std::string body = MakeBody(size);
                CScriptedSocket* written = new CScriptedSocket();
                CTestMessage writer(written);
                writer.SetCodings(chunked, deflate);
                ASSERT_EQ(CodeOf(NetworkErrorPtr(writer.WriteContent(body, "", CHttpUtility::CONTENT_MIME))),
                          NET_NO_ERROR);
                const std::string stream = written->Output() + "POST /next HTTP/1.1\r\ncontent-length:4\r\n\r\nNEXT";

                for (const auto& schedule : schedules)
                {
                    if (size > 100000 && schedule.size() > 1 && schedule[0] == 1)
                        continue; // byte-sized receives over 10 MB add time, not coverage
                    SCOPED_TRACE(testing::Message() << "chunked " << chunked << " deflate " << deflate << " size "
                                                    << size << " schedule " << schedule.size());
                    CTestMessage reader(new CScriptedSocket(stream, schedule));
                    ASSERT_EQ(CodeOf(NetworkErrorPtr(reader.ReadHeaders())), NET_NO_ERROR);
                    EXPECT_EQ(reader.Chunked(), chunked);
                    EXPECT_EQ(reader.Deflate(), deflate);
                    std::string received;
                    ASSERT_EQ(CodeOf(reader.ReadBody(received)), NET_NO_ERROR);
                    EXPECT_TRUE(received == body) << received.size() << " bytes instead of " << body.size();

                    reader.ResetParameters();
                    ASSERT_EQ(CodeOf(NetworkErrorPtr(reader.ReadHeaders())), NET_NO_ERROR);
                    EXPECT_EQ(reader.ReadFirstLine(), "POST /next HTTP/1.1\r");
                    ASSERT_EQ(CodeOf(reader.ReadBody(received)), NET_NO_ERROR);
                    EXPECT_EQ(received, "NEXT");
                }
            }
        }
    }
}

namespace
{
// A body that cannot be read beyond a point.
class CBrokenBody : public IHttpBody
{
public:
    uint64_t GetSize() const override { return 200000; }
    bool ReadAt(uint64_t offset, size_t length, std::string& piece) const override
    {
        piece.assign(length, 'x');
        return offset + length < 100000;
    }
};
} // namespace

TEST(BodyCodecs, ABodyReadInPiecesGoesOutAsTheWholeBodyWouldInOneWrite)
{
    // Longer than several pieces, not a whole number of chunks.
    const std::string body = MakeBody(3 * CHttpReadWrite::WRITE_PIECE_SIZE + 1234);
    std::string chunked;
    for (size_t offset = 0; offset < body.size(); offset += CChunkedReadWrite::CHUNK_SIZE)
        chunked += Chunk(body.substr(offset, CChunkedReadWrite::CHUNK_SIZE));
    chunked += "0\r\n\r\n";
    std::string deflated(compressBound(static_cast<uLong>(body.size())), '\0');
    uLongf deflatedLength = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&deflated[0]), &deflatedLength,
                        reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                        CDeflateReadWrite::LEVEL),
              Z_OK);
    deflated.resize(deflatedLength);
    std::string deflatedChunked;
    for (size_t offset = 0; offset < deflated.size(); offset += CChunkedReadWrite::CHUNK_SIZE)
        deflatedChunked += Chunk(deflated.substr(offset, CChunkedReadWrite::CHUNK_SIZE));
    deflatedChunked += "0\r\n\r\n";

    const struct
    {
        std::function<std::unique_ptr<CHttpReadWrite>()> m_make;
        std::string m_expected;
        uint64_t m_length;
    } cases[] = {
        {[] { return std::make_unique<CHttpReadWrite>(0); }, body, body.size()},
        {[] { return std::make_unique<CChunkedReadWrite>(0); }, chunked, body.size()},
        {[] { return std::make_unique<CDeflateReadWrite>(false, 0); }, deflated, deflated.size()},
        {[] { return std::make_unique<CDeflateReadWrite>(true, 0); }, deflatedChunked, deflated.size()},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        CScriptedSocket socket;
        std::unique_ptr<CHttpReadWrite> codec = cases[i].m_make();
        const CStringBody asBody(body);
        EXPECT_EQ(codec->GetBodyLength(asBody), cases[i].m_length);
        ASSERT_EQ(codec->WriteBody(&socket, asBody), CHttpReadWrite::COMPLETE);
        EXPECT_TRUE(socket.Output() == cases[i].m_expected);

        CScriptedSocket broken;
        std::unique_ptr<CHttpReadWrite> brokenCodec = cases[i].m_make();
        brokenCodec->GetBodyLength(CBrokenBody());
        EXPECT_EQ(brokenCodec->WriteBody(&broken, CBrokenBody()), CHttpReadWrite::FAILED);
        NetworkErrorPtr error;
        brokenCodec->GetLastError(error);
        EXPECT_TRUE(error) << "a body that cannot be read is an error, never a shorter body";
    }
}
