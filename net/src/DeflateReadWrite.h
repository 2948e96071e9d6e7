#pragma once

#include "ChunkedReadWrite.h"
#include "ZlibWrapper.h"


// Writes a body deflate-coded (zlib format, level 6), chunked or with a
// content length. GetBodyLength compresses, reading the body in pieces, and
// keeps the result; WriteBody sends it.
class CDeflateReadWrite : public CChunkedReadWrite, public ZlibWrapper
{
public:
    static constexpr int LEVEL = 6;

    CDeflateReadWrite(bool chunked, int contentLength, const SHttpLimits& limits = SHttpLimits());

    // Not offered: a failure without an error.
    eHttpReadWriteStatus Read(ISocket* socket, std::string& piece) override;
    eHttpReadWriteStatus WriteBody(ISocket* socket, const IHttpBody& body) override;
    uint64_t GetBodyLength(const IHttpBody& body) override;

    bool LoadInput(const char*& data, size_t& length, eCompressionParam mode) override;
    bool ProcessOutput(eCompressionParam mode, const char* data, size_t count) override;

private:
    // The body being compressed, while GetBodyLength runs, and its piece
    // handed to the stream last.
    const IHttpBody* m_pInput = nullptr;
    std::string m_strPiece;
    uint64_t m_nInputOffset = 0;
    std::string m_strOutput;
    bool m_bChunked;
};
