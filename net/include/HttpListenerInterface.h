#pragma once

#include "HttpBody.h"
#include "NetworkError.h"

#include <cstddef>
#include <string>

// What the server end tells its caller about a request once its header
// block has been read.
struct SHttpReqParameters
{
    std::string m_strPath;
    // 1 for POST, 0 for GET.
    int m_nMethod = 1;
    // The content type header as sent (letter case and parameters kept);
    // empty without one.
    std::string m_strContentType;
};

// Whether a request is to be served, once its header block has been read.
enum ERequestCheck
{
    REQUEST_VALID,
    // "404 Device not found".
    REQUEST_DEVICE_NOT_FOUND,
    // The path could not be checked: "500 Internal Error".
    REQUEST_NOT_CHECKED
};

// Implemented by whoever serves the requests of a connection. Every call
// happens inside IHttpListener::ReadRequest, on the reading thread.
class IHttpOutputCallback
{
public:
    // A piece of a MIME package body; more is true while pieces follow.
    // False marks the request failed; reading goes on.
    virtual bool ProcessMimeContent(const std::string& piece, bool more) = 0;
    // A piece of any other body, as above.
    virtual bool ProcessTextContent(const std::string& piece, bool more) = 0;
    // After the first piece of a MIME package body (a content length, no
    // coding): room for its next bytes where they go, so that they are
    // received straight into it; false (the default) has them come as
    // pieces through ProcessMimeContent (so does a room of no bytes). A
    // room lent is filled (as far as the body goes) and handed back with
    // ProcessMimeRoom before the next is asked for; a request that fails
    // meanwhile leaves it unused.
    virtual bool LendMimeRoom(char*& /*room*/, size_t& /*size*/) { return false; }
    // The lent room holds count bytes of the body; more and the answer as
    // for ProcessMimeContent.
    virtual bool ProcessMimeRoom(size_t /*count*/, bool /*more*/) { return false; }
    // Whether the request is to be served; any other answer refuses it,
    // its body unread.
    virtual ERequestCheck IsRequestValid(const SHttpReqParameters& parameters) = 0;
    // The request (or the wait for it on a kept connection) has fallen
    // behind the pace a prompt peer keeps: whether it may keep its thread
    // until its deadline. Asked once per request at most; false closes the
    // connection without an answer. Asked the same, once at most, when the
    // peer takes the answer that slowly; false ends the answer there.
    virtual bool MayKeepSlowRequest() { return true; }

protected:
    ~IHttpOutputCallback() = default;
};

// The server end of one accepted HTTP/1.1 connection: reads one request
// after another and answers each with a status line that follows from what
// went wrong while reading it. Deleting it closes the connection.
class IHttpListener
{
public:
    // The built-in HTML page as the answer.
    virtual INetworkError* SendGenericResponse() = 0;
    // body as the answer: plain text after a failed request, else the JMF
    // type after a POST and HTML after a GET; in the codings of the
    // request.
    virtual INetworkError* SendResponse(const std::string& body) = 0;
    // The same for a body read in pieces as it goes out, so that a long
    // answer needs no more memory than a piece.
    virtual INetworkError* SendResponse(const IHttpBody& body) = 0;
    // Reads one whole request and feeds its body to callback (not null);
    // null, or the error that ended the request (owned by the caller).
    virtual INetworkError* ReadRequest(IHttpOutputCallback* callback) = 0;
    // Whether the peer keeps the connection for another request.
    virtual bool KeepAlive() = 0;
    // The status text of the last request, "200 OK" when it succeeded.
    virtual std::string GetStatusString() = 0;
    virtual ~IHttpListener() = default;
};
