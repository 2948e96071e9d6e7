#pragma once

#include "NetworkError.h"
#include "SecureSessionInfo.h"

#include <string>

// One HTTP/1.1 request to one URL and its response. Order: ConnectToServer,
// then Send, SendWithContentType or Upload, then ReadResponse. Only a
// response with status 200 is accepted.
class IHttpClient
{
public:
    // Connects to the URL's server (through the proxy, if any); the TLS
    // settings serve "https" URLs only and may be null.
    virtual INetworkError* ConnectToServer(const SSecureSessionInfo* pInfo) = 0;
    // Posts a JMF text.
    virtual INetworkError* Send(const std::string& body) = 0;
    virtual INetworkError* ReadResponse(std::string& body) = 0;
    // Puts body at the URL's path joined with fileName.
    virtual INetworkError* Upload(const std::string& fileName, const std::string& body) = 0;
    // Posts body with this Content-Type value, parameters included.
    virtual INetworkError* SendWithContentType(const std::string& body, const std::string& contentType) = 0;
    // Before ConnectToServer: each connect, send and receive waits at most
    // seconds (above 0; 30 unless set), and the whole response, however
    // slowly its bytes come, must arrive within seconds of ReadResponse.
    virtual void SetTimeOut(int seconds) = 0;
    // From another thread, before or while a request is under way: ends
    // its waits at once (it fails as if the server had closed the
    // connection; a connection being made fails once made), and every
    // later request of this client fails.
    virtual void Cut() = 0;
    virtual ~IHttpClient() = default;
};
