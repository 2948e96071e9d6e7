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

unsigned int CDeflateReadWrite::GetContentLength(const std::string& body)
{
    m_input = body;
    m_nInputOffset = 0;
    m_strOutput.clear();
    m_strOutput.reserve(body.size() / 2 + 64);
    if (Process(COMPRESS) != Z_OK)
    {
        m_strOutput.clear();
        Fail(CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "Body could not be compressed"));
    }
    m_input = std::string_view();
    return static_cast<unsigned int>(m_strOutput.size());
}

CHttpReadWrite::eHttpReadWriteStatus CDeflateReadWrite::Write(ISocket* socket, const std::string&)
{
    if (m_pLastError)
        return FAILED;
    return m_bChunked ? CChunkedReadWrite::Write(socket, m_strOutput) : CHttpReadWrite::Write(socket, m_strOutput);
}

bool CDeflateReadWrite::LoadInput(const char*& data, size_t& length, eCompressionParam)
{
    if (m_nInputOffset >= m_input.size())
        return false;
    data = m_input.data() + m_nInputOffset;
    length = m_input.size() - m_nInputOffset;
    m_nInputOffset = m_input.size();
    return true;
}

bool CDeflateReadWrite::ProcessOutput(eCompressionParam, const char* data, size_t count)
{
    m_strOutput.append(data, count);
    return true;
}
