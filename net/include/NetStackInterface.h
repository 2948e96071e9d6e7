#pragma once

#include "CertificateInfo.h"
#include "HttpListenerInterface.h"
#include "HttpClientInterface.h"
#include "NetworkError.h"
#include "SecureSessionInfo.h"
#include "Socket.h"

#include <string>

// The process-wide entry to the network layer and the only maker of its
// objects. Everything it hands out belongs to the caller and does not
// depend on the facade.
class CNetStackInterface
{
public:
    // The single instance, built once on the first call from any thread.
    static CNetStackInterface* GetInstance();

    bool Initialize();

    // A listening socket for port, not yet created at the operating system:
    // the caller runs Connect, Bind, Listen and Accept. A secure one takes
    // its certificate, key and trusted certificates with SetCertificateInfo.
    ISocket* GetServerSocket(int port, bool secure);
    // A client socket for host and port (port > 0), not yet connected; with
    // TLS settings a TLS socket in the client role.
    ISocket* ConnectSocket(const std::wstring& host, int port, const SSecureSessionInfo* pInfo);
    // The server end of HTTP over an accepted socket, which it takes over.
    IHttpListener* GetHttpListener(ISocket* socket);
    // Makes every receive on the connection end (a waiting one too) as if
    // the peer had closed it; sending still works. For another thread than
    // the one reading; the socket must stay alive during the call.
    void StopReceiving(ISocket* socket);
    // An HTTP client for url through the configured proxy ("Proxy/URL",
    // none when empty); nothing is connected yet.
    IHttpClient* GetHttpClient(const std::wstring& url);
    // Makes a 2048-bit RSA key and a self-signed certificate for it (signed
    // with SHA-256) and writes them as PEM files: the key, PKCS#8 encrypted
    // with AES-256 under the settings' pass phrase ("Pni/ClientKeyPassPhrase"
    // when that is empty), created 0600, at the settings' private-key path;
    // the certificate at their certificate path. An empty path writes no
    // file. Both files are written whole or neither replaces an old one.
    bool CreateClientCertAndKey(const SSecureSessionInfo& settings, const SCertificateInfo& info);

    virtual ~CNetStackInterface();

private:
    CNetStackInterface();
    CNetStackInterface(const CNetStackInterface&) = delete;
    CNetStackInterface& operator=(const CNetStackInterface&) = delete;
};
