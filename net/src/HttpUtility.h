#pragma once

#include "HttpLimits.h"
#include "HttpReadWrite.h"
#include "NetworkError.h"
#include "Socket.h"

#include <memory>
#include <string>

// HTTP/1.1 message machinery shared by the server and client ends of a
// connection: reads and parses a header block, writes a header block with
// its body, and hands body pieces out. The first line of a message is the
// derived class's business.
//
// The header state of the last message read shapes the next message written:
// its codings (chunked, deflate) and its connection header.
class CHttpUtility
{
public:
    enum eContentType
    {
        CONTENT_HTML = 0,
        CONTENT_JMF = 1,
        CONTENT_MIME = 2,
        CONTENT_TEXT = 3
    };

    enum eDirection
    {
        READING,
        WRITING
    };

    CHttpUtility();
    // Takes ownership of the socket.
    explicit CHttpUtility(ISocket* socket);
    CHttpUtility(const CHttpUtility&) = delete;
    CHttpUtility& operator=(const CHttpUtility&) = delete;

    // The first line or lines of an outgoing message, line ends included.
    virtual std::string GetFirstLine(const std::string& argument) = 0;
    // Judges the first line of an incoming message, as read.
    virtual bool ParseFirstLine(const std::string& line) = 0;
    virtual ~CHttpUtility();
    virtual std::string GetGenericHTTPHeader(unsigned int contentLength, const std::string& argument,
                                             eContentType type);
    // Makes the codec for the body that comes next in the direction.
    virtual void SetReadWrite(eDirection direction);

    void ResetParameters();
    INetworkError* ReadHeaders();
    // Evaluates one lower-cased header line.
    bool ParseHeaders(const std::string& line);
    // Name: the text before the first separator; value: the text after it
    // without leading blanks and without trailing blanks, CR and LF. False
    // (both unchanged) without a separator.
    static bool SplitStrings(const std::string& line, std::string& name, std::string& value,
                             const std::string& separator);
    // The next piece of the current body; more tells whether others follow.
    INetworkError* ReadContent(std::string& piece, bool& more);
    // Whether the current body can be received straight into a caller's
    // room (ReadContentInto): a content length and no coding.
    bool CanReadContentInPlace() const;
    // The next bytes of the current body, at most size, received into room;
    // count tells how many, more whether others follow.
    INetworkError* ReadContentInto(char* room, size_t size, size_t& count, bool& more);
    // Writes a whole message: header block, then body.
    INetworkError* WriteContent(const std::string& body, const std::string& argument, eContentType type);
    // The same with a body read in pieces as it is sent.
    INetworkError* WriteContent(const IHttpBody& body, const std::string& argument, eContentType type);

    void SetLimits(const SHttpLimits& limits) { m_limits = limits; }

protected:
    void SetSocket(ISocket* socket) { m_pSocket.reset(socket); }
    // What a body read ended with: its error, or the bytes counted against
    // the body's bounds and whether more follow.
    INetworkError* TakeReadStatus(CHttpReadWrite::eHttpReadWriteStatus status, size_t bytes, bool& more);
    // Records a request the peer got wrong ("400 Bad Request") and makes
    // its error.
    INetworkError* RefuseRequest(const std::string& reason);

    std::unique_ptr<ISocket> m_pSocket;
    std::unique_ptr<CHttpReadWrite> m_pReadWrite;
    bool m_bThroughProxy = false;
    int m_nContentLength = 0;
    eContentType m_eContentType = CONTENT_JMF;
    // The content type value as sent, letter case kept (a MIME boundary
    // needs it).
    std::string m_strContentType;
    // Written as the content type of outgoing messages instead of the
    // type's own text when not empty (a value with parameters).
    std::string m_strContentTypeText;
    bool m_bChunked = false;
    bool m_bDeflate = false;
    bool m_bKeepAlive = false;
    // The peer waits for "100 Continue" before it sends the body.
    bool m_bExpectContinue = false;
    // Client: 1 POST, 2 PUT, 3 CONNECT; server: 1 POST, 0 GET.
    int m_nRequestKind = 1;
    // Why the last request failed; 1 when it did not.
    int m_nLastErrorCode = NET_NO_ERROR;
    SHttpLimits m_limits;
    // Bytes of the current body handed out so far.
    size_t m_nBodyBytesRead = 0;
    // The last header read ended before a byte of a message came: the peer
    // closed or went silent between messages.
    bool m_bEndedBetweenMessages = false;
};
