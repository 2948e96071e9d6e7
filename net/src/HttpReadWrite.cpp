#include "HttpReadWrite.h"

#include <algorithm>
#include <vector>

CHttpReadWrite::CHttpReadWrite(int contentLength, const SHttpLimits& limits)
    : m_nContentLength(contentLength)
    , m_nRemaining(contentLength)
    , m_bUntilEnd(contentLength < 0)
    , m_limits(limits)
{
}

CHttpReadWrite::~CHttpReadWrite() = default;

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::Read(ISocket* socket, std::string& piece)
{
    piece.clear();
    if (m_bUntilEnd)
        return ReadUntilEnd(socket, piece);
    if (m_nRemaining <= 0)
        return COMPLETE;

    piece.resize(std::min<unsigned int>(static_cast<unsigned int>(m_nRemaining), READ_PIECE_SIZE));
    unsigned int count = 0;
    if (INetworkError* error = socket->Read(&piece[0], static_cast<unsigned int>(piece.size()), count))
    {
        piece.clear();
        return Fail(error);
    }
    piece.resize(count);
    m_nRemaining -= static_cast<int>(count);
    m_pLastError.reset();
    return m_nRemaining > 0 ? MORE_DATA : COMPLETE;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::ReadUntilEnd(ISocket* socket, std::string& piece)
{
    piece.resize(READ_PIECE_SIZE);
    unsigned int count = 0;
    INetworkError* error = socket->Read(&piece[0], READ_PIECE_SIZE, count);
    if (error)
    {
        piece.clear();
        if (!socket->PeerEnded())
            return Fail(error);
        // The peer's orderly end is the body's end.
        delete error;
        m_bUntilEnd = false;
        m_nRemaining = 0;
        return COMPLETE;
    }
    piece.resize(count);
    m_pLastError.reset();
    return MORE_DATA;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::Write(ISocket* socket, const std::string& body)
{
    m_pLastError.reset(socket->Write(body.data(), static_cast<unsigned int>(body.size())));
    return m_pLastError ? FAILED : COMPLETE;
}

unsigned int CHttpReadWrite::GetContentLength(const std::string& body)
{
    return static_cast<unsigned int>(body.size());
}

void CHttpReadWrite::GetLastError(NetworkErrorPtr& error)
{
    error = std::move(m_pLastError);
}

INetworkError* CHttpReadWrite::ReadLimitedLine(ISocket* socket, unsigned int maxLength, std::string& line)
{
    // Room for one character more than allowed tells a line that is too long
    // from one that just fits. The buffer is kept: lines come one per chunk.
    thread_local std::vector<char> buffer;
    const size_t size = static_cast<size_t>(maxLength) + 2;
    if (buffer.size() < size)
        buffer.resize(size);
    unsigned int count = 0;
    INetworkError* error = socket->ReadLine(buffer.data(), static_cast<unsigned int>(size), count);
    line.assign(buffer.data(), std::min<size_t>(count, size - 1));
    if (error)
        return error;
    if (count > maxLength)
        return CNetworkError::MakeErrorCode(NET_INVALID_HEADER,
                                            "Line longer than " + std::to_string(maxLength) + " characters");
    return nullptr;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::Fail(INetworkError* error)
{
    m_pLastError.reset(error);
    return FAILED;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::Refuse(const std::string& reason)
{
    return Fail(CNetworkError::MakeErrorCode(NET_INVALID_HEADER, reason));
}
