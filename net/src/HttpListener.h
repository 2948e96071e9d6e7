#pragma once

#include "ClientSocket.h"
#include "HttpListenerInterface.h"
#include "HttpUtility.h"

#include <chrono>
#include <functional>
#include <string>

class Logger;

// The server end of one accepted connection over the message layer. The
// request kind is 1 for POST and 0 for GET; the last error code decides
// the status line of the next answer.
class CHttpListener : public IHttpListener, public CHttpUtility
{
public:
    // Takes ownership of the accepted socket.
    explicit CHttpListener(ISocket* socket);

    INetworkError* SendGenericResponse() override;
    INetworkError* SendResponse(const std::string& body) override;
    INetworkError* SendResponse(const IHttpBody& body) override;
    INetworkError* ReadRequest(IHttpOutputCallback* callback) override;
    bool KeepAlive() override;
    std::string GetStatusString() override;

    // "HTTP/1.1 " and the status text.
    std::string GetFirstLine(const std::string& argument) override;
    // Method and path of a request line; refuses a line without a space or
    // without a protocol (400) and methods other than GET and POST (405).
    bool ParseFirstLine(const std::string& line) override;

    // The page SendGenericResponse sends.
    static const char* GenericPage();

private:
    // The request's receives: the whole request must come at
    // "Socket/MinRequestRate" after its first "Socket/HeaderTimeout"
    // seconds, and a slow one goes on only while callback lets it.
    SPeerPace RequestPace(IHttpOutputCallback* callback, std::chrono::steady_clock::time_point start);
    // The pace of "Socket/MinRequestRate" after "Socket/HeaderTimeout"
    // seconds from start, slow after the grace.
    SPeerPace Pace(std::chrono::steady_clock::time_point start, std::function<bool()> mayFallBehind) const;
    // The answer goes out at the pace of a request, and a slow peer keeps
    // its thread only while the last request's callback lets it.
    INetworkError* SendPaced(const IHttpBody& body, eContentType type);
    INetworkError* ReadPacedRequest(IHttpOutputCallback* callback);
    // The header block within "Socket/HeaderTimeout" in all; past it the
    // request ends as if the peer had closed the connection.
    INetworkError* ReadHeadersBeforeDeadline();
    void LogReadError(const INetworkError& error);
    // The body to the callback: in pieces, or, for a MIME package whose
    // callback lends room, received straight into its rooms.
    INetworkError* ReadBody(IHttpOutputCallback* callback);
    // Receives the body into room until it is full or the body has ended.
    INetworkError* FillRoom(char* room, size_t size, size_t& count, bool& more);
    // Answers the request with code's status (text for the log), its body
    // dropped, and ends the connection.
    INetworkError* RefusePath(int code, const std::string& text);
    // Whether the peer waits for "100 Continue" before it sends a body.
    bool ContinueExpected() const;
    INetworkError* SendContinue();

    std::string m_strPath;
    bool m_bFirstLineRead = false;
    // The request line names HTTP/1.0, whose peers expect no "100 Continue".
    bool m_bHttp10 = false;
    // The request was slow and its server refused to wait for it.
    bool m_bRefusedBehind = false;
    // The header block missed its deadline: that, not the pace, ended it.
    bool m_bHeadersLate = false;
    // A request of this connection was read before.
    bool m_bRequestRead = false;
    // The callback of the last request read, asked about a slow answer too.
    IHttpOutputCallback* m_pCallback = nullptr;
    Logger* m_logger;
};
