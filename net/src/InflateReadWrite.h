#pragma once

#include "ChunkedReadWrite.h"
#include "ZlibWrapper.h"

// Reads a deflate-coded body (zlib format) over chunked or plain transfer
// and hands the whole inflated body out in one piece, reading the transfer
// to its end. Inflating beyond the bound is refused (-201); data that is
// not a zlib stream fails with -204.
class CInflateReadWrite : public CChunkedReadWrite, public ZlibWrapper
{
public:
    CInflateReadWrite(bool chunked, int contentLength, const SHttpLimits& limits = SHttpLimits());

    eHttpReadWriteStatus Read(ISocket* socket, std::string& piece) override;
    // Not offered: a failure without an error.
    eHttpReadWriteStatus WriteBody(ISocket* socket, const IHttpBody& body) override;

    bool LoadInput(const char*& data, size_t& length, eCompressionParam mode) override;
    bool ProcessOutput(eCompressionParam mode, const char* data, size_t count) override;

private:
    // Next piece of the transfer; its status becomes the transfer status.
    void ReadTransfer(std::string& piece);
    void DrainTransfer();

    ISocket* m_pSocket = nullptr;
    bool m_bChunked;
    std::string m_strOutput;
    std::string m_strPiece;
    eHttpReadWriteStatus m_eTransferStatus = MORE_DATA;
    bool m_bOutputTooLarge = false;
};
