/*
 * Serves the server side of an HTTP connection, one request after another. ReadRequest takes in
 * the headers, lets the callback judge the path and streams a body to it; a send method then
 * answers. The two halves meet in m_nLastErrorCode, which reading sets and GetStatusString turns
 * into the status line, and in m_pCallback, which is asked again when the peer takes the answer
 * slowly. ReadRequest therefore has to come before the response, and its callback must live until
 * that is sent.
 */
#include "HttpListener.h"

#include "ClientSocket.h"
#include "HttpConstants.h"
#include "Logger.h"

#include <algorithm>
#include <cctype>
#include <chrono>

CHttpListener::CHttpListener(ISocket* socket)
    : CHttpUtility(socket)
    , m_logger(Logger::Initialise())
{
}

const char* CHttpListener::GenericPage()
{
    return "<html>\n"
           "<body bgcolor=\"\"white\"\">\n"
           "<h1 align=\"\"center\"\">JDF Core</h1>\n"
           "\n"
           "<p>UNDER CONSTRUCTION</p>\n"
           "</body>\n"
           "</html>";
}

// Codes without a case of their own, such as the NET_PARSING_ERROR that ReadBody sets, are
// answered as an internal error.
std::string CHttpListener::GetStatusString()
{
    switch (m_nLastErrorCode)
    {
    case NET_NO_ERROR:
        return HttpConstants::STATUS_OK;
    case NET_INVALID_HEADER:
        return HttpConstants::STATUS_BAD_REQUEST;
    case NET_UNSUPPORTED_METHOD:
        return HttpConstants::STATUS_METHOD_NOT_ALLOWED;
    case NET_DEVICE_NOT_FOUND:
        return HttpConstants::STATUS_DEVICE_NOT_FOUND;
    default:
        return HttpConstants::STATUS_INTERNAL_ERROR;
    }
}

std::string CHttpListener::GetFirstLine(const std::string&)
{
    return HttpConstants::STATUS_LINE_START + GetStatusString() + HttpConstants::LINE_END;
}

bool CHttpListener::ParseFirstLine(const std::string& line)
{
    // Set before the line is judged: ReadPacedRequest needs to know that a line came, while a bad
    // one is reported through the error code.
    m_bFirstLineRead = true;
    m_nLastErrorCode = NET_NO_ERROR;
    std::string method;
    std::string rest;
    if (!SplitStrings(line, method, rest, " "))
    {
        m_nLastErrorCode = NET_INVALID_HEADER;
        return false;
    }
    // The method constants have to be lower case to match after this.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (method == HttpConstants::METHOD_GET)
    {
        // 0 stands for GET in the rest of the class. A POST leaves the kind as it was, and every
        // other method is refused.
        m_nRequestKind = 0;
    }
    else if (method != HttpConstants::METHOD_POST)
    {
        m_nLastErrorCode = NET_UNSUPPORTED_METHOD;
        return false;
    }
    std::string version;
    if (!SplitStrings(rest, m_strPath, version, " HTTP"))
    {
        m_nLastErrorCode = NET_INVALID_HEADER;
        return false;
    }
    m_bHttp10 = version == "HTTP/1.0";
    return true;
}

// Resets what the previous request left, reads the next one under a pace and settles which reason
// to report if that fails. An error also ends keep-alive, because the place where a next request
// would start is then unknown.
INetworkError* CHttpListener::ReadRequest(IHttpOutputCallback* callback)
{
    ResetParameters();
    m_strPath.clear();
    m_bFirstLineRead = false;
    m_bHttp10 = false;
    m_bRefusedBehind = false;
    m_bHeadersLate = false;
    m_nLastErrorCode = NET_NO_ERROR;

    auto* socket = dynamic_cast<CClientSocket*>(m_pSocket.get());
    if (socket)
    {
        // A connection's first request counts from its accept, so one that
        // sent nothing while it waited for a thread is behind at once.
        socket->SetReceivePace(RequestPace(callback, m_bRequestRead ? std::chrono::steady_clock::now()
                                                                   : socket->MadeAt()));
        // Later requests on this connection count from the call that reads them, not from the
        // accept.
        m_bRequestRead = true;
    }
    INetworkError* error = ReadPacedRequest(callback);
    if (socket)
    {
        // Checked after the fact: a header deadline or a refusal that came
        // first keeps its own reason.
        if (error && !m_bEndedBetweenMessages && !m_bHeadersLate && !m_bRefusedBehind &&
            std::chrono::steady_clock::now() >= socket->PaceDeadline())
        {
            // The pace's deadline has passed, so the receive's general error is exchanged for one
            // that names the rate. An idle connection that ended between requests keeps its own
            // error.
            delete error;
            error = CNetworkError::MakeErrorCode(
                NET_PEER_SOCKET_CLOSED, "Request not received at " + std::to_string(m_limits.m_nMinRequestRate) +
                                            " bytes per second after its first " +
                                            std::to_string(m_limits.m_nHeaderTimeoutSeconds) + " s");
        }
        // Has to follow the PaceDeadline check above, and runs on success as well, since the pace
        // holds a function that refers to this object and the callback.
        socket->ClearReceivePace();
    }
    if (error)
    {
        m_bKeepAlive = false;
        LogReadError(*error);
    }
    return error;
}

SPeerPace CHttpListener::RequestPace(IHttpOutputCallback* callback, std::chrono::steady_clock::time_point start)
{
    // Kept for SendPaced, which has no callback parameter of its own.
    m_pCallback = callback;
    return Pace(start, [this, callback] {
        // The refusal is remembered because the receive just fails: ReadRequest then keeps that
        // error, and LogReadError logs it as routine.
        m_bRefusedBehind = !callback->MayKeepSlowRequest();
        return !m_bRefusedBehind;
    });
}

// Shared by requests and answers. With the default limits a transfer has 2 seconds before it can
// count as slow and 30 seconds before 1024 bytes per second become compulsory.
SPeerPace CHttpListener::Pace(std::chrono::steady_clock::time_point start, std::function<bool()> mayFallBehind) const
{
    SPeerPace pace;
    pace.m_start = start;
    pace.m_grace = std::chrono::milliseconds(m_limits.m_nSlowRequestGraceMs);
    pace.m_first = std::chrono::seconds(m_limits.m_nHeaderTimeoutSeconds);
    pace.m_nMinRate = m_limits.m_nMinRequestRate;
    pace.m_mayFallBehind = std::move(mayFallBehind);
    return pace;
}

// The path is checked between headers and body, so the callback gets no body data for a request it
// turned down. The callback must not be null.
INetworkError* CHttpListener::ReadPacedRequest(IHttpOutputCallback* callback)
{
    INetworkError* error = ReadHeadersBeforeDeadline();
    // Headers can end without an error although ParseFirstLine was never called, and then there is
    // no path to check.
    if (!error && !m_bFirstLineRead)
        error = RefuseRequest("Request without a request line");
    if (!error)
    {
        SHttpReqParameters parameters;
        parameters.m_strPath = m_strPath;
        parameters.m_nMethod = m_nRequestKind == 0 ? 0 : 1;
        parameters.m_strContentType = m_strContentType;
        switch (callback->IsRequestValid(parameters))
        {
        case REQUEST_VALID:
            // For a GET the request is complete with its headers, so no body is read.
            if (m_nRequestKind != 0)
                error = ReadBody(callback);
            break;
        case REQUEST_DEVICE_NOT_FOUND:
            error = RefusePath(NET_DEVICE_NOT_FOUND, std::string());
            break;
        case REQUEST_NOT_CHECKED:
            error = RefusePath(NET_UNSPECIFIED_ERROR, "The request path could not be checked");
            break;
        }
    }
    return error;
}

// This deadline runs from the call, whereas a first request's pace runs from the accept. It is
// lifted before the body is read, so a long upload is bound by the pace alone.
INetworkError* CHttpListener::ReadHeadersBeforeDeadline()
{
    auto* socket = dynamic_cast<CClientSocket*>(m_pSocket.get());
    if (!socket)
        return ReadHeaders();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_limits.m_nHeaderTimeoutSeconds);
    socket->SetReceiveDeadline(deadline);
    INetworkError* error = ReadHeaders();
    socket->ClearReceiveDeadline();
    if (error && !m_bEndedBetweenMessages && std::chrono::steady_clock::now() >= deadline)
    {
        // Tells ReadRequest to keep this reason even if the pace's deadline has passed by then
        // too.
        m_bHeadersLate = true;
        delete error;
        error = CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED,
                                             "Request line and headers not received within " +
                                                 std::to_string(m_limits.m_nHeaderTimeoutSeconds) + " s");
    }
    return error;
}

void CHttpListener::LogReadError(const INetworkError& error)
{
    std::string text = error.GetErrorString();
    const std::string extended = error.GetExtendedError();
    // The extended text is added only when it says more than the error string.
    if (!extended.empty() && extended != text)
        text += ": " + extended;
    // A connection closed or left silent between requests is routine, and
    // so is a slow peer turned away while the threads are busy.
    m_logger->Log(m_bEndedBetweenMessages || m_bRefusedBehind ? 3 : 0, L"%s", text);
}

// Prepares the answer to a request whose path was not accepted. The returned error makes
// ReadRequest fail, while the code stays behind for the status line of the response.
INetworkError* CHttpListener::RefusePath(int code, const std::string& text)
{
    m_bKeepAlive = false;
    // A peer waiting for "100 Continue" sends no body after this answer.
    if (m_nContentLength > 0 && !ContinueExpected())
    {
        std::string dropped;
        bool more = false;
        // What is read here is thrown away, and so is an error from reading it: the refusal is
        // what gets reported.
        NetworkErrorPtr(ReadContent(dropped, more));
    }
    // Set after the read above, so that the refusal's code is the one GetStatusString finds.
    m_nLastErrorCode = code;
    return CNetworkError::MakeErrorCode(code, text);
}

// Worth sending only if a body is announced, by chunks or by a length above 0. HTTP/1.0 has no
// interim answers, so such a peer could mistake one for the final response.
bool CHttpListener::ContinueExpected() const
{
    return m_bExpectContinue && !m_bHttp10 && (m_bChunked || m_nContentLength > 0);
}

INetworkError* CHttpListener::SendContinue()
{
    // The second line end is the empty line that closes the interim answer's header block.
    const std::string line = std::string(HttpConstants::STATUS_LINE_START) + HttpConstants::STATUS_CONTINUE +
                             HttpConstants::LINE_END + HttpConstants::LINE_END;
    return m_pSocket->Write(line.data(), static_cast<unsigned int>(line.size()));
}

// Hands the body on in pieces, so that a large package need not be held whole. The first piece
// goes through ProcessMimeContent; later ones may be received straight into room lent by the
// callback, which saves a copy. If no room is lent, the piece takes the usual way.
INetworkError* CHttpListener::ReadBody(IHttpOutputCallback* callback)
{
    if (ContinueExpected())
    {
        if (INetworkError* error = SendContinue())
            return error;
    }
    const bool mime = m_eContentType == CONTENT_MIME;
    bool more = true;
    for (bool first = true; more; first = false)
    {
        char* room = nullptr;
        size_t size = 0;
        if (mime && !first && CanReadContentInPlace() && callback->LendMimeRoom(room, size) && size > 0)
        {
            size_t count = 0;
            if (INetworkError* error = FillRoom(room, size, count, more))
                return error;
            if (!callback->ProcessMimeRoom(count, more))
                m_nLastErrorCode = NET_PARSING_ERROR;
            continue;
        }
        std::string piece;
        if (INetworkError* error = ReadContent(piece, more))
            return error;
        const bool taken = mime ? callback->ProcessMimeContent(piece, more) : callback->ProcessTextContent(piece, more);
        // A piece the callback rejects does not end the loop. The rest of the body is still read,
        // which leaves the connection at the start of the next request, and the failure shows in
        // the response status instead of a returned error.
        if (!taken)
            m_nLastErrorCode = NET_PARSING_ERROR;
    }
    return nullptr;
}

// Gathers receives until the room is full or the body ends. For a room of 4096 bytes, receives of
// 1500, 1500 and 1096 give count 4096. A smaller count without an error means that more is false.
INetworkError* CHttpListener::FillRoom(char* room, size_t size, size_t& count, bool& more)
{
    count = 0;
    more = true;
    while (more && count < size)
    {
        size_t received = 0;
        if (INetworkError* error = ReadContentInto(room + count, size - count, received, more))
            return error;
        count += received;
    }
    return nullptr;
}

INetworkError* CHttpListener::SendResponse(const std::string& body)
{
    return SendResponse(CStringBody(body));
}

INetworkError* CHttpListener::SendResponse(const IHttpBody& body)
{
    // An error is answered as plain text whatever the request was; otherwise a GET gets HTML and a
    // POST gets JMF.
    if (m_nLastErrorCode != NET_NO_ERROR)
        return SendPaced(body, CONTENT_TEXT);
    return SendPaced(body, m_nRequestKind == 0 ? CONTENT_HTML : CONTENT_JMF);
}

INetworkError* CHttpListener::SendGenericResponse()
{
    const std::string page = GenericPage();
    return SendPaced(CStringBody(page), CONTENT_HTML);
}

// Each answer gets a pace of its own that starts now, so time spent on reading or handling the
// request does not count against the peer.
INetworkError* CHttpListener::SendPaced(const IHttpBody& body, eContentType type)
{
    auto* socket = dynamic_cast<CClientSocket*>(m_pSocket.get());
    if (!socket)
        return WriteContent(body, std::string(), type);
    IHttpOutputCallback* callback = m_pCallback;
    std::function<bool()> mayFallBehind;
    // Before any request has been read there is no callback. The function then stays empty, and a
    // slow peer is held to the deadline alone.
    if (callback)
        mayFallBehind = [callback] { return callback->MayKeepSlowRequest(); };
    socket->SetSendPace(Pace(std::chrono::steady_clock::now(), std::move(mayFallBehind)));
    INetworkError* error = WriteContent(body, std::string(), type);
    // Cleared whether or not the write succeeded, so that the next answer does not start under an
    // old pace.
    socket->ClearSendPace();
    return error;
}

// To be asked after ReadRequest, which turns this off when reading failed.
bool CHttpListener::KeepAlive()
{
    return m_bKeepAlive;
}
