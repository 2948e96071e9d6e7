#pragma once

#include "HttpReadWrite.h"

// Chunked transfer coding: writes 300-byte chunks with lower-case hex sizes
// and the last chunk; reads one whole chunk per call.
class CChunkedReadWrite : public CHttpReadWrite
{
public:
    static constexpr size_t CHUNK_SIZE = 300;

    explicit CChunkedReadWrite(int contentLength, const SHttpLimits& limits = SHttpLimits());

    eHttpReadWriteStatus Read(ISocket* socket, std::string& piece) override;
    bool ReadsInPlace() const override { return false; }
    eHttpReadWriteStatus WriteBody(ISocket* socket, const IHttpBody& body) override;

    // Reads the next chunk; false when the transfer failed (error kept) or
    // broke the coding (-201 kept). An empty data text is the last chunk.
    bool ReadChunk(ISocket* socket, std::string& data);

    // The line that ends a chunk's data, or an empty line.
    static bool IsEndOfChunk(const std::string& line);

    enum eChunkSize
    {
        SIZE_OK,
        SIZE_INVALID,
        SIZE_TOO_LARGE
    };
    // Hex digits, then optionally blanks and a chunk extension after ';'.
    static eChunkSize ParseChunkSize(const std::string& line, unsigned int maxSize, unsigned int& size);

private:
    bool SkipTrailer(ISocket* socket);
};
