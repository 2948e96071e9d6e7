#pragma once

#include "HttpClientInterface.h"
#include "HttpUtility.h"
#include "ServerInfo.h"

#include <memory>
#include <mutex>
#include <string>

class CClientSocket;

// The client end of one request: plain for "http", TLS for "https", and
// through an HTTP proxy when one is configured ("https" then runs TLS
// through a CONNECT tunnel).
class CHttpClient : public IHttpClient, public CHttpUtility
{
public:
    enum eRequestKind
    {
        REQUEST_POST = 1,
        REQUEST_PUT = 2,
        REQUEST_CONNECT = 3
    };

    // An empty proxy URL means a direct connection.
    CHttpClient(const std::wstring& url, const std::wstring& proxyUrl);
    ~CHttpClient() override;

    INetworkError* ConnectToServer(const SSecureSessionInfo* pInfo) override;
    INetworkError* Send(const std::string& body) override;
    INetworkError* ReadResponse(std::string& body) override;
    INetworkError* Upload(const std::string& fileName, const std::string& body) override;
    INetworkError* SendWithContentType(const std::string& body, const std::string& contentType) override;
    void SetTimeOut(int seconds) override;
    void Cut() override;

    // The request line and the client's own header lines, by request kind.
    std::string GetFirstLine(const std::string& argument) override;
    // Accepts only a status line "HTTP/<version> 200", and an interim one
    // (1xx but 101), which the final answer follows.
    bool ParseFirstLine(const std::string& line) override;

private:
    // ConnectToServer but for Cut.
    INetworkError* Connect(const SSecureSessionInfo* pInfo);
    INetworkError* ReadWholeResponse(std::string& body);
    // The header block of the final answer, past any interim ones.
    INetworkError* ReadFinalHeaders();
    INetworkError* OpenTunnel(CClientSocket* pPlain, const SSecureSessionInfo* pInfo);
    std::string HostAndPort() const;
    // The URL as a request may name it: without its user information.
    std::string WholeUrl() const;
    std::string UploadTarget(const std::string& path, const std::string& fileName) const;

    std::wstring m_strURL;
    std::wstring m_strProxyURL;
    std::unique_ptr<CServerInfo> m_pServerInfo;
    std::unique_ptr<CServerInfo> m_pProxyInfo;
    // The status line of the last response read, for error texts.
    std::string m_strStatusLine;
    // The last status line read was an interim answer.
    bool m_bInterimResponse = false;
    int m_nTimeOutSeconds = 30;
    // Cut and the connection's state as Cut may touch it.
    std::mutex m_cutMutex;
    bool m_bCut = false;
    // Connected: the socket stays as it is until the next ConnectToServer.
    bool m_bConnected = false;
};
