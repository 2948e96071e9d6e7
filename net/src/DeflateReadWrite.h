#pragma once

#include "ChunkedReadWrite.h"
#include "ZlibWrapper.h"

#include <string_view>

// Writes a body deflate-coded (zlib format, level 6), chunked or with a
// content length. GetContentLength compresses; Write sends the result.
class CDeflateReadWrite : public CChunkedReadWrite, public ZlibWrapper
{
public:
    static constexpr int LEVEL = 6;

    CDeflateReadWrite(bool chunked, int contentLength, const SHttpLimits& limits = SHttpLimits());

    // Not offered: a failure without an error.
    eHttpReadWriteStatus Read(ISocket* socket, std::string& piece) override;
    eHttpReadWriteStatus Write(ISocket* socket, const std::string& body) override;
    unsigned int GetContentLength(const std::string& body) override;

    bool LoadInput(const char*& data, size_t& length, eCompressionParam mode) override;
    bool ProcessOutput(eCompressionParam mode, const char* data, size_t count) override;

private:
    // The body being compressed, while GetContentLength runs.
    std::string_view m_input;
    std::string m_strOutput;
    size_t m_nInputOffset = 0;
    bool m_bChunked;
};
