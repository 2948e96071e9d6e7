#pragma once

#include "HttpBody.h"
#include "HttpLimits.h"
#include "NetworkError.h"
#include "Socket.h"

#include <string>
#include <string_view>

// Codec of one HTTP body: plain with a content length here, chunked or
// deflate-coded in the derived classes. Reading hands the body out in
// pieces; writing sends a whole body, read from it in pieces. A failure
// keeps its error for GetLastError.
class CHttpReadWrite
{
public:
    enum eHttpReadWriteStatus
    {
        COMPLETE = 0,
        MORE_DATA = 1,
        FAILED = 2
    };

    static constexpr unsigned int READ_PIECE_SIZE = 4096;

    // A negative content length: the body ends with the connection, when
    // the peer ends it in order.
    explicit CHttpReadWrite(int contentLength, const SHttpLimits& limits = SHttpLimits());

    // Next piece of at most 4096 bytes of the content length.
    virtual eHttpReadWriteStatus Read(ISocket* socket, std::string& piece);
    // Whether the body's bytes are its content as they come, with a length
    // known first, so that ReadInto can receive them where they go.
    virtual bool ReadsInPlace() const { return !m_bUntilEnd; }
    // The next bytes of the content length, at most size, received straight
    // into room; count tells how many.
    eHttpReadWriteStatus ReadInto(ISocket* socket, char* room, size_t size, size_t& count);
    // Bytes of a body read per piece while it is written.
    static constexpr size_t WRITE_PIECE_SIZE = 64 * 1024;

    // The whole body, one socket write per piece.
    virtual eHttpReadWriteStatus WriteBody(ISocket* socket, const IHttpBody& body);
    // The length the header announces for the body.
    virtual uint64_t GetBodyLength(const IHttpBody& body);
    // The same for a body in one string.
    eHttpReadWriteStatus Write(ISocket* socket, const std::string& body);
    unsigned int GetContentLength(const std::string& body);
    virtual ~CHttpReadWrite();

    // Moves the kept error to the caller.
    void GetLastError(NetworkErrorPtr& error);
    // Bytes (a header block) that go out in one write with the body's
    // first bytes, so that a short message leaves in one segment.
    void LeadWith(std::string bytes) { m_strLead = std::move(bytes); }

    // One line without its line feed, carriage return kept, of at most
    // maxLength characters. A longer line is refused (-201), never split.
    static INetworkError* ReadLimitedLine(ISocket* socket, unsigned int maxLength, std::string& line);

protected:
    eHttpReadWriteStatus Fail(INetworkError* error);
    eHttpReadWriteStatus Refuse(const std::string& reason);
    eHttpReadWriteStatus ReadUntilEnd(ISocket* socket, std::string& piece);
    // Bytes as they are, in one socket write (after the lead, the first
    // time).
    eHttpReadWriteStatus WriteRaw(ISocket* socket, std::string_view bytes);
    // A body's piece of at most length bytes from offset, offset inside the
    // body; a failed or empty read is kept as the error.
    bool ReadPiece(const IHttpBody& body, uint64_t offset, size_t length, std::string& piece);

    int m_nContentLength;
    int m_nRemaining;
    bool m_bUntilEnd;
    NetworkErrorPtr m_pLastError;
    SHttpLimits m_limits;
    std::string m_strLead;
};
