/*
 * Compresses a whole body into memory, then sends the result. GetBodyLength must run before
 * WriteBody: it drives the stream, whose input comes from LoadInput piece by piece and whose coded
 * bytes ProcessOutput gathers in m_strOutput. WriteBody sends that text and ignores the body it is
 * given.
 */
#include "DeflateReadWrite.h"

CDeflateReadWrite::CDeflateReadWrite(bool chunked, int contentLength, const SHttpLimits& limits)
    : CChunkedReadWrite(contentLength, limits)
    , ZlibWrapper(LEVEL)
    , m_bChunked(chunked)
{
}

CHttpReadWrite::eHttpReadWriteStatus CDeflateReadWrite::Read(ISocket*, std::string& piece)
{
    piece.clear();
    return FAILED;
}

uint64_t CDeflateReadWrite::GetBodyLength(const IHttpBody& body)
{
    m_pInput = &body;
    m_nInputOffset = 0;
    m_strOutput.clear();
    // Z_OK alone is not enough: LoadInput also returns false when a piece cannot be read, which
    // the stream takes for the end of input.
    if (Process(COMPRESS) != Z_OK || m_nInputOffset != body.GetSize())
    {
        m_strOutput.clear();
        // An error recorded earlier is kept, as it is closer to the cause.
        if (!m_pLastError)
            Fail(CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "Body could not be compressed"));
    }
    m_pInput = nullptr;
    std::string().swap(m_strPiece);
    return m_strOutput.size();
}

CHttpReadWrite::eHttpReadWriteStatus CDeflateReadWrite::WriteBody(ISocket* socket, const IHttpBody&)
{
    if (m_pLastError)
        return FAILED;
    return m_bChunked ? CChunkedReadWrite::WriteBody(socket, CStringBody(m_strOutput)) : WriteRaw(socket, m_strOutput);
}

bool CDeflateReadWrite::LoadInput(const char*& data, size_t& length, eCompressionParam)
{
    if (!m_pInput || m_nInputOffset >= m_pInput->GetSize() ||
        !ReadPiece(*m_pInput, m_nInputOffset, WRITE_PIECE_SIZE, m_strPiece))
        return false;
    data = m_strPiece.data();
    length = m_strPiece.size();
    m_nInputOffset += m_strPiece.size();
    return true;
}

bool CDeflateReadWrite::ProcessOutput(eCompressionParam, const char* data, size_t count)
{
    m_strOutput.append(data, count);
    return true;
}
