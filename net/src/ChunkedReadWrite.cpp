/*
 * Turns a body into chunked transfer coding and back. WriteBody fetches the body in pieces, frames
 * each into chunks and gathers them in a batch that goes out in few socket writes. Read hands on
 * one chunk per call through ReadChunk, which parses the size line, checks it against the limits
 * and then collects the data. Failed transfers go to Fail and broken coding to Refuse before the
 * caller sees the failure.
 */
#include "ChunkedReadWrite.h"

#include "HttpConstants.h"
#include "StringUtils.h"

#include <cctype>

namespace
{

// Chunks are framed into batches of about this size, one socket write each.
constexpr size_t WRITE_BATCH_SIZE = 64 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The -1 for any other character is what ends the digit loop in ParseChunkSize.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

} // namespace

CChunkedReadWrite::CChunkedReadWrite(int contentLength, const SHttpLimits& limits)
    : CHttpReadWrite(contentLength, limits)
{
}

CHttpReadWrite::eHttpReadWriteStatus CChunkedReadWrite::WriteBody(ISocket* socket, const IHttpBody& body)
{
    static const std::string fullChunkSize = StringUtils::ConvertIntToHexStr(static_cast<int>(CHUNK_SIZE));
    // Whole chunks per piece: the chunks fall as they would in one piece.
    static constexpr size_t CHUNKS_PER_PIECE = WRITE_PIECE_SIZE / CHUNK_SIZE;
    std::string batch;
    // A batch is sent only after it reaches the limit, so it can pass it by one framed chunk: 3
    // size digits, 300 data bytes and two line ends.
    batch.reserve(WRITE_BATCH_SIZE + CHUNK_SIZE + 16);
    std::string piece;
    for (uint64_t start = 0; start < body.GetSize(); start += piece.size())
    {
        if (!ReadPiece(body, start, CHUNKS_PER_PIECE * CHUNK_SIZE, piece))
            return FAILED;
        for (size_t offset = 0; offset < piece.size(); offset += CHUNK_SIZE)
        {
            // A last piece of 700 bytes gives chunks of 300, 300 and 100 bytes, with the sizes
            // 12c, 12c and 64.
            const size_t length = std::min(CHUNK_SIZE, piece.size() - offset);
            batch += length == CHUNK_SIZE ? fullChunkSize : StringUtils::ConvertIntToHexStr(static_cast<int>(length));
            batch += HttpConstants::LINE_END;
            batch.append(piece, offset, length);
            batch += HttpConstants::LINE_END;
            if (batch.size() >= WRITE_BATCH_SIZE)
            {
                if (WriteRaw(socket, batch) == FAILED)
                    return FAILED;
                batch.clear();
            }
        }
    }
    // The last chunk and an empty trailer.
    batch += "0";
    // The first line end closes the size line, the second the trailer. Chunks still in the batch
    // leave in the same write, and an empty body sends just this ending.
    batch += HttpConstants::LINE_END;
    batch += HttpConstants::LINE_END;
    return WriteRaw(socket, batch);
}

CHttpReadWrite::eHttpReadWriteStatus CChunkedReadWrite::Read(ISocket* socket, std::string& piece)
{
    piece.clear();
    if (!ReadChunk(socket, piece))
        return FAILED;
    return piece.empty() ? COMPLETE : MORE_DATA;
}

bool CChunkedReadWrite::IsEndOfChunk(const std::string& line)
{
    return line.empty() || line == "\r";
}

CChunkedReadWrite::eChunkSize CChunkedReadWrite::ParseChunkSize(const std::string& line, unsigned int maxSize,
                                                                unsigned int& size)
{
    size_t position = 0;
    while (position < line.size() && IsBlank(line[position]))
        ++position;

    const size_t firstDigit = position;
    unsigned long long value = 0;
    for (; position < line.size() && HexValue(line[position]) >= 0; ++position)
    {
        value = value * 16 + static_cast<unsigned>(HexValue(line[position]));
        // Checking after each digit keeps value far below overflow, however many digits come. With
        // a maximum of 1000, "3e8" runs through 3, 62 and 1000 and passes, while "3e9" reaches
        // 1001 and is too large.
        if (value > maxSize)
            return SIZE_TOO_LARGE;
    }
    if (position == firstDigit)
        return SIZE_INVALID;

    while (position < line.size() && IsBlank(line[position]))
        ++position;
    // A carriage return is accepted only as the very last character. Thus "12c ;name" is valid,
    // but "12c x" is not.
    const bool atEnd = position == line.size() || (position + 1 == line.size() && line[position] == '\r');
    if (!atEnd && line[position] != ';')
        return SIZE_INVALID;
    size = static_cast<unsigned int>(value);
    return SIZE_OK;
}

bool CChunkedReadWrite::ReadChunk(ISocket* socket, std::string& data)
{
    data.clear();
    std::string line;
    // The line end after the previous chunk's data is still unread and is skipped here, so a chunk
    // can be returned without waiting for the bytes behind it.
    do
    {
        if (INetworkError* error = ReadLimitedLine(socket, m_limits.m_nMaxHeaderLineLength, line))
        {
            Fail(error);
            return false;
        }
    } while (IsEndOfChunk(line));

    unsigned int size = 0;
    const eChunkSize parsed = ParseChunkSize(line, m_limits.m_nMaxChunkSize, size);
    if (parsed != SIZE_OK)
    {
        Refuse(parsed == SIZE_INVALID ? "Invalid chunk size line"
                                      : "Chunk larger than " + std::to_string(m_limits.m_nMaxChunkSize) + " bytes");
        return false;
    }
    if (size == 0)
        return SkipTrailer(socket);

    // The size has passed the limit check by now, which bounds this allocation. A read may bring
    // less than asked, say 100 bytes and then 200, hence the loop; a failure drops the partial
    // chunk.
    data.resize(size);
    unsigned int received = 0;
    while (received < size)
    {
        unsigned int count = 0;
        if (INetworkError* error = socket->Read(&data[received], size - received, count))
        {
            data.clear();
            Fail(error);
            return false;
        }
        received += count;
    }
    return true;
}

bool CChunkedReadWrite::SkipTrailer(ISocket* socket)
{
    std::string line;
    // The extra pass is for the closing empty line: with a limit of 2, two trailer lines and the
    // empty one are read, and a third trailer line is refused. The trailer's content is dropped.
    for (unsigned int lines = 0; lines <= m_limits.m_nMaxHeaderLines; ++lines)
    {
        if (INetworkError* error = ReadLimitedLine(socket, m_limits.m_nMaxHeaderLineLength, line))
        {
            Fail(error);
            return false;
        }
        if (IsEndOfChunk(line))
            return true;
    }
    Refuse("More than " + std::to_string(m_limits.m_nMaxHeaderLines) + " trailer lines");
    return false;
}
