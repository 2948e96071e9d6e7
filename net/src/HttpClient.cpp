/*
 * Runs the client side of an HTTP exchange over one socket at a time. ConnectToServer picks a
 * plain, TLS or proxied connection; a send method then sets m_nRequestKind and writes the request,
 * for which GetFirstLine builds the opening lines, and ReadResponse collects the answer, whose
 * status ParseFirstLine judges. Cut may come from another thread, so the flags it shares with
 * ConnectToServer are guarded by m_cutMutex. Returned errors belong to the caller, and null means
 * success.
 */
#include "HttpClient.h"

#include "ClientSocket.h"
#include "HttpConstants.h"
#include "SecureClientSocket.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"

#include <cctype>
#include <chrono>
#include <sstream>

namespace
{

constexpr const char* TUNNEL_AGENT_LINE = "User-Agent: QZ_DORUrezizezo";

std::string Narrow(const std::wstring& text)
{
    return StringUtils::UTF8FromUni(text);
}

// A file name as one path segment: bytes outside the unreserved set and the
// few safe punctuation marks are percent-encoded, so a name can neither
// break the request line nor reach another folder.
std::string PathSegment(const std::string& name)
{
    static const char* digits = "0123456789ABCDEF";
    std::string segment;
    for (unsigned char byte : name)
    {
        // The slash is not in the list, so "a b/c" becomes "a%20b%2Fc": the blank is byte 0x20,
        // whose halves 2 and 0 pick the two digits.
        if (std::isalnum(byte) || std::string("-._~!$&'()*+,;=:@").find(static_cast<char>(byte)) != std::string::npos)
        {
            segment += static_cast<char>(byte);
            continue;
        }
        segment += '%';
        segment += digits[byte >> 4];
        segment += digits[byte & 0x0F];
    }
    return segment;
}

std::string WithoutTrailingSlash(std::string text)
{
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

CHttpClient::CHttpClient(const std::wstring& url, const std::wstring& proxyUrl)
    : m_strURL(url)
    , m_strProxyURL(proxyUrl)
{
    m_bThroughProxy = !proxyUrl.empty();
}

CHttpClient::~CHttpClient() = default;

// The mutex is held only around the flags and not during Connect, so Cut need not wait for a slow
// connection. m_bConnected is false while Connect replaces m_pSocket, which keeps Cut away from a
// socket that is being exchanged. Nothing resets m_bCut, so an object once cut refuses every later
// connection.
INetworkError* CHttpClient::ConnectToServer(const SSecureSessionInfo* pInfo)
{
    {
        std::lock_guard<std::mutex> lock(m_cutMutex);
        if (m_bCut)
            return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "The request was cut");
        m_bConnected = false;
    }
    if (INetworkError* error = Connect(pInfo))
        return error;
    // A Cut during Connect found m_bConnected false and could only set its flag, so the flag must
    // be looked at again before the connection is announced as usable.
    std::lock_guard<std::mutex> lock(m_cutMutex);
    if (m_bCut)
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "The request was cut");
    m_bConnected = true;
    return nullptr;
}

// Holding the mutex while the transfers are stopped keeps a new ConnectToServer from replacing the
// socket in the meantime.
void CHttpClient::Cut()
{
    std::lock_guard<std::mutex> lock(m_cutMutex);
    m_bCut = true;
    if (!m_bConnected)
        return;
    if (auto* socket = dynamic_cast<CBaseSocket*>(m_pSocket.get()))
        socket->StopTransfers();
}

INetworkError* CHttpClient::Connect(const SSecureSessionInfo* pInfo)
{
    // Every connection starts afresh, whatever the previous answer was.
    ResetParameters();
    // OpenTunnel turns this off for the inner connection, so a reconnect has to derive it from the
    // proxy URL again.
    m_bThroughProxy = !m_strProxyURL.empty();
    m_pServerInfo = std::make_unique<CServerInfo>();
    m_pProxyInfo = std::make_unique<CServerInfo>();
    if (m_strURL.empty() || !m_pServerInfo->CrackURL(m_strURL))
        return CNetworkError::MakeErrorCode(NET_INVALID_URL);
    if (m_bThroughProxy && !m_pProxyInfo->CrackURL(m_strProxyURL))
        return CNetworkError::MakeErrorCode(NET_INVALID_URL);

    const int scheme = m_pServerInfo->GetScheme();
    CClientSocket* pPlain = nullptr;
    if (m_bThroughProxy)
    {
        // The pointer is kept beside m_pSocket because OpenTunnel needs the CClientSocket itself,
        // for its pending input and its descriptor.
        pPlain = new CClientSocket(m_pProxyInfo->GetHostName(), m_pProxyInfo->GetPort());
        SetSocket(pPlain);
    }
    else if (scheme == CServerInfo::SCHEME_HTTP)
    {
        SetSocket(new CClientSocket(m_pServerInfo->GetHostName(), m_pServerInfo->GetPort()));
    }
    else if (scheme == CServerInfo::SCHEME_HTTPS)
    {
        ISocket* secure = new CSecureClientSocket(m_pServerInfo->GetHostName(), m_pServerInfo->GetPort());
        secure->SetCertificateInfo(pInfo);
        SetSocket(secure);
    }
    else
    {
        return CNetworkError::MakeErrorCode(NET_SCHEME_NOT_SUPPORTED);
    }

    // Before connecting, so that a silent server cannot hold the connection
    // or the TLS handshake either.
    NetworkErrorPtr(m_pSocket->SetTimeOut(m_nTimeOutSeconds));
    if (INetworkError* error = m_pSocket->Connect())
        return error;
    if (m_bThroughProxy && scheme == CServerInfo::SCHEME_HTTPS)
        return OpenTunnel(pPlain, pInfo);
    return nullptr;
}

// Asks the proxy for a tunnel with a CONNECT request over the plain socket, then puts a TLS socket
// on the same connection and connects that. pPlain must be the socket m_pSocket holds, already
// connected to the proxy.
INetworkError* CHttpClient::OpenTunnel(CClientSocket* pPlain, const SSecureSessionInfo* pInfo)
{
    m_nRequestKind = REQUEST_CONNECT;
    if (INetworkError* error = WriteContent(std::string(), std::string(), CONTENT_HTML))
        return error;
    if (INetworkError* error = ReadFinalHeaders())
        return error;
    // Bytes read ahead stay in the plain socket's buffer and would be missing from the TLS stream,
    // so the descriptor may move only when none are left.
    if (pPlain->PendingInput() > 0)
        return CNetworkError::MakeErrorCode(NET_PARSING_ERROR, "The proxy sent data after its CONNECT answer");

    ISocket* secure = new CSecureClientSocket(*pPlain, m_pServerInfo->GetHostName());
    secure->SetCertificateInfo(pInfo);
    // The secure socket has been built from pPlain by now. SetSocket puts it in the plain one's
    // place, so pPlain must not be used from here on.
    SetSocket(secure);
    NetworkErrorPtr(m_pSocket->SetTimeOut(m_nTimeOutSeconds));
    // Inside the tunnel the server is spoken to directly.
    ResetParameters();
    // GetFirstLine now names just the path in a POST, where a plain request through the proxy
    // names the whole URL.
    m_bThroughProxy = false;
    return m_pSocket->Connect();
}

INetworkError* CHttpClient::Send(const std::string& body)
{
    m_nRequestKind = REQUEST_POST;
    // Otherwise the type given to an earlier SendWithContentType would still be set for this
    // request.
    m_strContentTypeText.clear();
    return WriteContent(body, std::string(), CONTENT_JMF);
}

INetworkError* CHttpClient::SendWithContentType(const std::string& body, const std::string& contentType)
{
    m_nRequestKind = REQUEST_POST;
    m_strContentTypeText = contentType;
    return WriteContent(body, std::string(), CONTENT_MIME);
}

INetworkError* CHttpClient::Upload(const std::string& fileName, const std::string& body)
{
    m_nRequestKind = REQUEST_PUT;
    m_strContentTypeText.clear();
    // Without a name the target would be the folder itself.
    if (fileName.empty())
        return CNetworkError::MakeErrorCode(NET_INVALID_HEADER);
    return WriteContent(body, fileName, CONTENT_HTML);
}

void CHttpClient::SetTimeOut(int seconds)
{
    // Zero and negative values leave the former time-out in force. A new value reaches the socket
    // at the next connect, and the response deadline at the next ReadResponse.
    if (seconds > 0)
        m_nTimeOutSeconds = seconds;
}

// One deadline covers the headers and the body together: with the default of 30 seconds, an answer
// that still trickles in after that fails even if bytes never stopped coming. It is cleared on
// failure too, so that it cannot expire during a later exchange.
INetworkError* CHttpClient::ReadResponse(std::string& body)
{
    auto* socket = dynamic_cast<CClientSocket*>(m_pSocket.get());
    if (socket)
        socket->SetReceiveDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(m_nTimeOutSeconds));
    INetworkError* error = ReadWholeResponse(body);
    if (socket)
        socket->ClearReceiveDeadline();
    return error;
}

INetworkError* CHttpClient::ReadWholeResponse(std::string& body)
{
    body.clear();
    if (INetworkError* error = ReadFinalHeaders())
    {
        // ReadFinalHeaders empties the status line before each header block, so a text found here
        // belongs to the answer just refused. Other errors, such as a lost connection, pass
        // through unchanged.
        if (error->GetErrorCode() == NET_PARSING_ERROR && !m_strStatusLine.empty())
        {
            delete error;
            return CNetworkError::MakeErrorCode(NET_PARSING_ERROR, "Refused response: " + m_strStatusLine);
        }
        return error;
    }
    bool more = true;
    while (more)
    {
        std::string piece;
        if (INetworkError* error = ReadContent(piece, more))
            return error;
        // After a failure body holds the pieces that came before it, so the error has to be
        // checked before the text is used.
        body += piece;
    }
    return nullptr;
}

INetworkError* CHttpClient::ReadFinalHeaders()
{
    // A server may send interim answers ("100 Continue") before the final one.
    INetworkError* error = nullptr;
    // ParseFirstLine sets m_bInterimResponse. Status line, flag and length are reset on each pass
    // so that nothing of an interim answer is carried into the final one.
    do
    {
        m_strStatusLine.clear();
        m_bInterimResponse = false;
        // An answer without a length or chunks ends with the connection.
        m_nContentLength = -1;
        error = ReadHeaders();
    } while (!error && m_bInterimResponse);
    return error;
}

std::string CHttpClient::HostAndPort() const
{
    return Narrow(m_pServerInfo->GetHostName()) + ":" + std::to_string(m_pServerInfo->GetPort());
}

std::string CHttpClient::WholeUrl() const
{
    // A user name and password never go into a request.
    return WithoutUrlUserInfo(Narrow(m_strURL));
}

// Base "/in/" and name "a b.xml" give "/in/a%20b.xml"; an empty base gives "/a%20b.xml".
std::string CHttpClient::UploadTarget(const std::string& base, const std::string& fileName) const
{
    return WithoutTrailingSlash(base) + "/" + PathSegment(fileName);
}

// The argument is the file name of an upload and is not used by the other kinds. Each line ends
// with LINE_END, but the empty line that closes the header block is not added here.
std::string CHttpClient::GetFirstLine(const std::string& argument)
{
    const std::string end = HttpConstants::LINE_END;
    switch (m_nRequestKind)
    {
    case REQUEST_PUT:
        return "PUT " + UploadTarget(Narrow(m_pServerInfo->GetURLPath()), argument) + " HTTP/1.1" + end +
               "Host: " + HostAndPort() + end + "Referer: " + UploadTarget(WholeUrl(), argument) + end +
               HttpConstants::AGENT_LINE + end;
    case REQUEST_CONNECT:
        return "CONNECT " + HostAndPort() + " HTTP/1.1" + end + "Host: " + Narrow(m_pServerInfo->GetHostName()) +
               end + TUNNEL_AGENT_LINE + end;
    default:
    {
        // A proxy needs the whole URL to know where to forward a plain request; a server spoken to
        // directly gets the path.
        std::string target = m_bThroughProxy ? WholeUrl() : Narrow(m_pServerInfo->GetURLPath());
        if (target.empty())
            target = "/";
        return "POST " + target + " HTTP/1.1" + end + "Host: " + HostAndPort() + end;
    }
    }
}

// The line is kept before it is judged, so ReadWholeResponse can quote it when it is refused.
bool CHttpClient::ParseFirstLine(const std::string& line)
{
    m_strStatusLine = line;
    while (!m_strStatusLine.empty() && (m_strStatusLine.back() == '\r' || m_strStatusLine.back() == '\n'))
        m_strStatusLine.pop_back();

    std::string lower = m_strStatusLine;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The line was put into lower case, so this prefix has to be lower case as well.
    const std::string prefix = HttpConstants::RESPONSE_VERSION_PREFIX;
    if (lower.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::istringstream rest(lower.substr(prefix.size()));
    double version = 0;
    int status = 0;
    if (!(rest >> version >> status))
        return false;
    // "HTTP/1.1 100 Continue" gives status 100 and makes ReadFinalHeaders read on. 101 switches
    // protocols instead of announcing a further answer, so it is refused, as are 204 and
    // redirects.
    m_bInterimResponse = status >= 100 && status < 200 && status != 101;
    return status == 200 || m_bInterimResponse;
}
