/*
 * Receives and sends one HTTP body over a socket, either up to a known content length or until the
 * peer closes in order. Counted reads bring m_nRemaining down and answer MORE_DATA until it
 * reaches zero. Writes pull pieces from an IHttpBody and pass each to WriteRaw, where a header
 * block left by LeadWith joins the first one. A failure is kept in m_pLastError, and the caller
 * collects it with GetLastError after seeing FAILED.
 */
#include "HttpReadWrite.h"

#include <algorithm>
#include <vector>

// A negative length sets m_bUntilEnd and leaves m_nRemaining negative too, so ReadInto would
// report COMPLETE at once; such a body has to be read through Read.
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
    size_t count = 0;
    const eHttpReadWriteStatus status = ReadInto(socket, &piece[0], piece.size(), count);
    piece.resize(count);
    return status;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::ReadInto(ISocket* socket, char* room, size_t size,
                                                              size_t& count)
{
    count = 0;
    if (m_nRemaining <= 0)
        return COMPLETE;
    unsigned int received = 0;
    // Capping at m_nRemaining keeps the read from taking bytes that belong to the next message on
    // the connection. A length of 10000 read through Read with full receives comes as 4096, 4096
    // and 1808 bytes.
    const size_t wanted = std::min(size, static_cast<size_t>(m_nRemaining));
    if (INetworkError* error = socket->Read(room, static_cast<unsigned int>(wanted), received))
        return Fail(error);
    count = received;
    m_nRemaining -= static_cast<int>(received);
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
        // With the flag down and nothing remaining, a further Read returns COMPLETE without
        // touching the ended socket.
        m_bUntilEnd = false;
        m_nRemaining = 0;
        return COMPLETE;
    }
    piece.resize(count);
    m_pLastError.reset();
    return MORE_DATA;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::WriteRaw(ISocket* socket, std::string_view bytes)
{
    if (!m_strLead.empty())
    {
        std::string led = std::move(m_strLead);
        // A moved-from string has no guaranteed content, so the clear is what makes sure the lead
        // goes out once.
        m_strLead.clear();
        led.append(bytes);
        m_pLastError.reset(socket->Write(led.data(), static_cast<unsigned int>(led.size())));
    }
    else
    {
        m_pLastError.reset(socket->Write(bytes.data(), static_cast<unsigned int>(bytes.size())));
    }
    return m_pLastError ? FAILED : COMPLETE;
}

bool CHttpReadWrite::ReadPiece(const IHttpBody& body, uint64_t offset, size_t length, std::string& piece)
{
    // An empty piece counts as a failure because WriteBody advances by the piece's size and would
    // otherwise loop forever at the same offset.
    if (body.ReadAt(offset, length, piece) && !piece.empty())
        return true;
    Fail(CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "The body could not be read"));
    return false;
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::WriteBody(ISocket* socket, const IHttpBody& body)
{
    // An empty body still needs one write, or a waiting header block would stay unsent.
    if (body.GetSize() == 0)
        return WriteRaw(socket, std::string_view());
    std::string piece;
    for (uint64_t offset = 0; offset < body.GetSize(); offset += piece.size())
    {
        if (!ReadPiece(body, offset, WRITE_PIECE_SIZE, piece) || WriteRaw(socket, piece) == FAILED)
            return FAILED;
    }
    return COMPLETE;
}

uint64_t CHttpReadWrite::GetBodyLength(const IHttpBody& body)
{
    return body.GetSize();
}

CHttpReadWrite::eHttpReadWriteStatus CHttpReadWrite::Write(ISocket* socket, const std::string& body)
{
    return WriteBody(socket, CStringBody(body));
}

unsigned int CHttpReadWrite::GetContentLength(const std::string& body)
{
    return static_cast<unsigned int>(GetBodyLength(CStringBody(body)));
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
    // For a maxLength of 100 the size is 102 and up to 101 characters are kept, so a count of 101
    // proves the line too long.
    const size_t size = static_cast<size_t>(maxLength) + 2;
    if (buffer.size() < size)
        buffer.resize(size);
    unsigned int count = 0;
    INetworkError* error = socket->ReadLine(buffer.data(), static_cast<unsigned int>(size), count);
    // The text is handed over before the error is checked: ReadHeaders looks at it to tell a
    // connection that ended in silence from one cut off inside a line.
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
