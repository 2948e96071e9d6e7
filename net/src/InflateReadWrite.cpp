/*
 * Inflates a deflate-coded HTTP body in one Read call. Read starts Process, which takes coded
 * pieces from LoadInput and gives inflated bytes to ProcessOutput, where they gather in
 * m_strOutput. DrainTransfer then reads what is left of the transfer, and only after that does the
 * caller get the output. m_eTransferStatus links these steps: ReadTransfer sets it, and any value
 * but MORE_DATA stops further reading.
 */
#include "InflateReadWrite.h"

CInflateReadWrite::CInflateReadWrite(bool chunked, int contentLength, const SHttpLimits& limits)
    : CChunkedReadWrite(contentLength, limits)
    , ZlibWrapper(Z_DEFAULT_COMPRESSION)
    , m_bChunked(chunked)
{
}

CHttpReadWrite::eHttpReadWriteStatus CInflateReadWrite::Read(ISocket* socket, std::string& piece)
{
    piece.clear();
    // The whole body goes out in one call, so a later call gets an empty piece and the stored
    // status.
    if (m_eTransferStatus != MORE_DATA)
        return m_eTransferStatus;

    m_pSocket = socket;
    m_strOutput.clear();
    const int result = Process(DECOMPRESS);
    // Tested before the inflate result, because a broken transfer also cuts the zlib stream short
    // and would otherwise be reported as a parsing error.
    if (m_eTransferStatus == FAILED && m_pLastError)
        return FAILED; // the transfer's own error
    if (m_bOutputTooLarge || result != Z_OK)
    {
        m_eTransferStatus = FAILED;
        m_strOutput.clear();
        if (m_bOutputTooLarge)
            return Refuse("Inflated body larger than " + std::to_string(m_limits.m_nMaxInflatedSize) + " bytes");
        return Fail(CNetworkError::MakeErrorCode(NET_PARSING_ERROR));
    }
    DrainTransfer();
    if (m_eTransferStatus == FAILED)
        return FAILED;
    piece.swap(m_strOutput);
    return COMPLETE;
}

CHttpReadWrite::eHttpReadWriteStatus CInflateReadWrite::WriteBody(ISocket*, const IHttpBody&)
{
    return FAILED;
}

void CInflateReadWrite::ReadTransfer(std::string& piece)
{
    m_eTransferStatus = m_bChunked ? CChunkedReadWrite::Read(m_pSocket, piece) : CHttpReadWrite::Read(m_pSocket, piece);
}

bool CInflateReadWrite::LoadInput(const char*& data, size_t& length, eCompressionParam)
{
    if (m_eTransferStatus != MORE_DATA)
        return false;
    ReadTransfer(m_strPiece);
    if (m_eTransferStatus == FAILED)
        return false;
    // A piece that arrives together with the final status is still handed over; the next call is
    // the one that returns false.
    data = m_strPiece.data();
    length = m_strPiece.size();
    return true;
}

// The zlib stream may end before the transfer does (the last chunk, bytes
// after the stream): read on to the end so the connection stays in step.
void CInflateReadWrite::DrainTransfer()
{
    size_t drained = 0;
    while (m_eTransferStatus == MORE_DATA)
    {
        ReadTransfer(m_strPiece);
        drained += m_strPiece.size();
        if (drained > m_limits.m_nMaxInflatedSize)
        {
            m_eTransferStatus = FAILED;
            Refuse("Too many bytes after the end of the deflate stream");
        }
    }
}

bool CInflateReadWrite::ProcessOutput(eCompressionParam, const char* data, size_t count)
{
    // Tested before appending, so the output cannot pass the limit: with a limit of 1000 and 900
    // bytes held, a block of 100 is taken and one of 101 is refused.
    if (m_strOutput.size() + count > m_limits.m_nMaxInflatedSize)
    {
        m_bOutputTooLarge = true;
        return false;
    }
    m_strOutput.append(data, count);
    return true;
}
