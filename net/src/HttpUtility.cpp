/*
 * Turns a socket's byte stream into HTTP messages and back. ReadHeaders parses the header block
 * into member flags, and SetReadWrite picks from them the codec through which ReadContent or
 * ReadContentInto fetches the body. WriteContent picks a codec for sending, asks it for the length
 * and sends header and body together. Both directions share the same flags, so an answer takes
 * over the codings of the message read before it. ReadHeaders does not clear them, so
 * ResetParameters has to run before the next message is read, but not between a request and its
 * answer.
 */
#include "HttpUtility.h"

#include "ChunkedReadWrite.h"
#include "DeflateReadWrite.h"
#include "HttpConstants.h"
#include "InflateReadWrite.h"
#include "StringUtils.h"

#include <climits>

namespace
{

std::string HeaderLine(const char* name, const std::string& value)
{
    return std::string(name) + ":" + value + HttpConstants::LINE_END;
}

const char* ContentTypeText(CHttpUtility::eContentType type)
{
    switch (type)
    {
    case CHttpUtility::CONTENT_JMF:
        return HttpConstants::JMF_TYPE;
    case CHttpUtility::CONTENT_MIME:
        return HttpConstants::MIME_TYPE;
    case CHttpUtility::CONTENT_TEXT:
        return HttpConstants::TEXT_TYPE;
    default:
        return HttpConstants::HTML_TYPE;
    }
}

// Whether a lower-cased content type value names a MIME package: its media
// type, whatever parameters follow it.
bool IsMimePackageType(const std::string& value)
{
    // Without a semicolon find gives npos and substr keeps the whole value. The comparison below
    // covers the complete trimmed type, so a longer type that merely starts with the same text
    // does not match.
    const std::string mediaType = value.substr(0, value.find(';'));
    const size_t end = mediaType.find_last_not_of(" \t");
    return end != std::string::npos && mediaType.compare(0, end + 1, HttpConstants::MIME_TYPE) == 0;
}

// Whether a lower-cased header line is the named header.
bool IsHeaderLine(const std::string& lowered, const std::string& name)
{
    return lowered.size() > name.size() && lowered.compare(0, name.size(), name) == 0 && lowered[name.size()] == ':';
}

// The leading decimal number of text (optional sign, digits); 0 without one.
// False when it does not fit an int.
bool ParseLeadingInteger(const std::string& text, int& value)
{
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    long long magnitude = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
    {
        // Checking after each digit stops the sum long before a long long could overflow:
        // 2147483647 passes, 2147483648 is refused at its last digit. Text after the digits is
        // ignored, so "12abc" gives 12.
        magnitude = magnitude * 10 + (text[position] - '0');
        if (magnitude > INT_MAX)
            return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

CHttpUtility::CHttpUtility()
    : CHttpUtility(nullptr)
{
}

CHttpUtility::CHttpUtility(ISocket* socket)
    : m_pSocket(socket)
    , m_limits(SHttpLimits::FromSettings())
{
    ResetParameters();
}

CHttpUtility::~CHttpUtility() = default;

// Puts the header state back to that of a message without a body. m_nLastErrorCode,
// m_strContentTypeText and m_bThroughProxy keep their values across messages.
void CHttpUtility::ResetParameters()
{
    m_nContentLength = 0;
    m_eContentType = CONTENT_JMF;
    m_bChunked = false;
    m_bDeflate = false;
    m_bKeepAlive = false;
    m_bExpectContinue = false;
    m_nRequestKind = 1;
    m_nBodyBytesRead = 0;
    m_bEndedBetweenMessages = false;
    m_strContentType.clear();
    // A codec of length zero means that ReadContent before any header block reports a finished
    // body instead of meeting a null pointer.
    m_pReadWrite = std::make_unique<CHttpReadWrite>(0, m_limits);
}

bool CHttpUtility::SplitStrings(const std::string& line, std::string& name, std::string& value,
                                const std::string& separator)
{
    // The first separator splits the line, so "host: a:80\r" gives "host" and "a:80".
    const size_t found = line.find(separator);
    if (found == std::string::npos)
        return false;
    name = line.substr(0, found);
    size_t begin = found + 1;
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    value = line.substr(begin, end - begin);
    return true;
}

// Names and values are compared exactly, hence the need for a lower-cased line. Headers not listed
// here are passed over and still return true; false means a line without a colon or a bad content
// length.
bool CHttpUtility::ParseHeaders(const std::string& line)
{
    std::string name;
    std::string value;
    if (!SplitStrings(line, name, value, ":"))
    {
        m_nLastErrorCode = NET_INVALID_HEADER;
        return false;
    }
    if (name == HttpConstants::CONTENT_TYPE)
    {
        // Whatever is not a MIME package counts as JMF, which also puts its body under the text
        // size limit.
        m_eContentType = IsMimePackageType(value) ? CONTENT_MIME : CONTENT_JMF;
    }
    else if (name == HttpConstants::CONTENT_LENGTH)
    {
        if (!ParseLeadingInteger(value, m_nContentLength) || m_nContentLength < 0)
        {
            m_nLastErrorCode = NET_INVALID_HEADER;
            return false;
        }
    }
    else if (name == HttpConstants::TRANSFER_ENCODING)
    {
        if (value == HttpConstants::CHUNKED)
            m_bChunked = true;
    }
    else if (name == HttpConstants::CONTENT_ENCODING)
    {
        if (value == HttpConstants::DEFLATE)
            m_bDeflate = true;
    }
    else if (name == HttpConstants::CONNECTION)
    {
        if (value == HttpConstants::KEEP_ALIVE)
            m_bKeepAlive = true;
    }
    else if (name == HttpConstants::EXPECT)
    {
        if (value == HttpConstants::CONTINUE_EXPECTATION)
            m_bExpectContinue = true;
    }
    return true;
}

INetworkError* CHttpUtility::RefuseRequest(const std::string& reason)
{
    m_nLastErrorCode = NET_INVALID_HEADER;
    return CNetworkError::MakeErrorCode(NET_INVALID_HEADER, reason);
}

INetworkError* CHttpUtility::ReadHeaders()
{
    if (!m_pSocket)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);

    INetworkError* error = nullptr;
    std::string line;
    unsigned int lines = 0;
    while (!error)
    {
        error = CHttpReadWrite::ReadLimitedLine(m_pSocket.get(), m_limits.m_nMaxHeaderLineLength, line);
        if (error)
        {
            // A line over the limit is the peer's mistake and is recorded as such; other socket
            // errors leave the last error code alone.
            if (error->GetErrorCode() == NET_INVALID_HEADER)
                m_nLastErrorCode = NET_INVALID_HEADER;
            // Both conditions are needed: no earlier line and no characters of a partial one. Then
            // the connection ended while idle and not in the middle of a message.
            m_bEndedBetweenMessages = lines == 0 && line.empty();
            break;
        }
        // ReadLimitedLine keeps the carriage return, so the blank line that closes the block
        // arrives as "\r", or empty from a peer that sends bare line feeds.
        if (line.empty() || line[0] == '\r')
            break;
        // The first line counts too: with a limit of 3, a request line and two headers pass and
        // the next non-blank line is refused.
        if (++lines > m_limits.m_nMaxHeaderLines)
        {
            error = RefuseRequest("More than " + std::to_string(m_limits.m_nMaxHeaderLines) + " header lines");
        }
        else if (lines == 1)
        {
            if (!ParseFirstLine(line))
                error = CNetworkError::MakeErrorCode(NET_PARSING_ERROR);
        }
        else
        {
            std::string lowered = line;
            StringUtils::lower(&lowered[0]);
            // The returned error just says that parsing failed; ParseHeaders has already put the
            // cause into m_nLastErrorCode.
            if (!ParseHeaders(lowered))
                error = CNetworkError::MakeErrorCode(NET_PARSING_ERROR);
            else if (IsHeaderLine(lowered, HttpConstants::CONTENT_TYPE))
                SplitStrings(line, lowered, m_strContentType, ":");
        }
    }

    // An announced length over the limit is refused before any of the body is received. Chunked
    // bodies announce none that counts, so TakeReadStatus checks them as their bytes arrive; MIME
    // packages are exempt in both places.
    if (!error && !m_bChunked && m_eContentType != CONTENT_MIME && m_nContentLength > 0 &&
        static_cast<unsigned int>(m_nContentLength) > m_limits.m_nMaxTextBodySize)
    {
        error = RefuseRequest("Body larger than " + std::to_string(m_limits.m_nMaxTextBodySize) + " bytes");
    }
    if (error)
    {
        // After a failure the unread rest of the message may still be in the stream, so the
        // connection cannot carry another one.
        m_bKeepAlive = false;
        return error;
    }
    SetReadWrite(READING);
    return nullptr;
}

// Builds the block from the current flags. With chunked coding contentLength is ignored, because
// the chunks mark the body's end themselves. The proxy header takes precedence over "Connection",
// and the last line end is the blank line that closes the block.
std::string CHttpUtility::GetGenericHTTPHeader(unsigned int contentLength, const std::string& argument,
                                               eContentType type)
{
    std::string header = GetFirstLine(argument);
    header += HeaderLine(HttpConstants::CONTENT_TYPE,
                         m_strContentTypeText.empty() ? ContentTypeText(type) : m_strContentTypeText);
    if (m_bChunked)
        header += HeaderLine(HttpConstants::TRANSFER_ENCODING, HttpConstants::CHUNKED);
    else
        header += HeaderLine(HttpConstants::CONTENT_LENGTH, std::to_string(contentLength));
    if (m_bDeflate)
        header += HeaderLine(HttpConstants::CONTENT_ENCODING, HttpConstants::DEFLATE);
    if (m_bThroughProxy)
        header += HeaderLine(HttpConstants::PROXY_CONNECTION, HttpConstants::KEEP_ALIVE);
    else if (!m_bKeepAlive)
        header += HeaderLine(HttpConstants::CONNECTION, HttpConstants::CONNECTION_CLOSE);
    header += HttpConstants::LINE_END;
    return header;
}

// Needs the flags settled first, as the codec is fixed here. The content length matters just for
// reading; writers get 0 because they take their size from the body.
void CHttpUtility::SetReadWrite(eDirection direction)
{
    m_nBodyBytesRead = 0;
    if (m_bDeflate)
    {
        if (direction == READING)
            m_pReadWrite = std::make_unique<CInflateReadWrite>(m_bChunked, m_nContentLength, m_limits);
        else
            m_pReadWrite = std::make_unique<CDeflateReadWrite>(m_bChunked, 0, m_limits);
    }
    else if (m_bChunked)
    {
        m_pReadWrite = std::make_unique<CChunkedReadWrite>(0, m_limits);
    }
    else
    {
        m_pReadWrite = std::make_unique<CHttpReadWrite>(direction == READING ? m_nContentLength : 0, m_limits);
    }
}

INetworkError* CHttpUtility::ReadContent(std::string& piece, bool& more)
{
    piece.clear();
    more = false;
    if (!m_pSocket)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);

    const CHttpReadWrite::eHttpReadWriteStatus status = m_pReadWrite->Read(m_pSocket.get(), piece);
    INetworkError* error = TakeReadStatus(status, piece.size(), more);
    // A piece that went over the size limit has already been received, so it is dropped here and
    // not handed out with the error.
    if (error)
        piece.clear();
    return error;
}

bool CHttpUtility::CanReadContentInPlace() const
{
    return m_pSocket && m_pReadWrite && m_pReadWrite->ReadsInPlace();
}

INetworkError* CHttpUtility::ReadContentInto(char* room, size_t size, size_t& count, bool& more)
{
    count = 0;
    more = false;
    if (!CanReadContentInPlace())
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);
    const CHttpReadWrite::eHttpReadWriteStatus status = m_pReadWrite->ReadInto(m_pSocket.get(), room, size, count);
    return TakeReadStatus(status, count, more);
}

INetworkError* CHttpUtility::TakeReadStatus(CHttpReadWrite::eHttpReadWriteStatus status, size_t bytes, bool& more)
{
    if (status == CHttpReadWrite::FAILED)
    {
        // NET_INVALID_HEADER is -201, so the test below takes codes from -201 down to -299 as the
        // peer's fault.
        NetworkErrorPtr error;
        m_pReadWrite->GetLastError(error);
        // Bodies the peer got wrong are bad requests; lost connections are not.
        if (error && error->GetErrorCode() <= NET_INVALID_HEADER && error->GetErrorCode() > -300)
            m_nLastErrorCode = NET_INVALID_HEADER;
        return error.release();
    }

    // The count runs over the whole body, as its length may not be known beforehand. With a limit
    // of 10000 and pieces of 4096 bytes, the third piece brings it to 12288 and the request is
    // refused.
    m_nBodyBytesRead += bytes;
    if (m_eContentType != CONTENT_MIME && m_nBodyBytesRead > m_limits.m_nMaxTextBodySize)
        return RefuseRequest("Body larger than " + std::to_string(m_limits.m_nMaxTextBodySize) + " bytes");
    more = status == CHttpReadWrite::MORE_DATA;
    return nullptr;
}

INetworkError* CHttpUtility::WriteContent(const std::string& body, const std::string& argument, eContentType type)
{
    // The temporary CStringBody lives until the call returns, which covers the whole send.
    return WriteContent(CStringBody(body), argument, type);
}

INetworkError* CHttpUtility::WriteContent(const IHttpBody& body, const std::string& argument, eContentType type)
{
    if (!m_pSocket)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);

    // The codec must exist before the length is asked for, since a coded body may have another
    // size than its source.
    SetReadWrite(WRITING);
    const uint64_t length = m_pReadWrite->GetBodyLength(body);
    // The length has to fit the int m_nContentLength; a larger body is refused before a byte goes
    // out.
    if (length > static_cast<uint64_t>(INT_MAX))
        return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "Body too large to send");
    m_nContentLength = static_cast<int>(length);
    m_pReadWrite->LeadWith(GetGenericHTTPHeader(static_cast<unsigned int>(m_nContentLength), argument, type));
    if (m_pReadWrite->WriteBody(m_pSocket.get(), body) == CHttpReadWrite::FAILED)
    {
        NetworkErrorPtr error;
        m_pReadWrite->GetLastError(error);
        // The fallback error keeps a failed write from returning null, which callers read as
        // success.
        return error ? error.release() : CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR);
    }
    return nullptr;
}
