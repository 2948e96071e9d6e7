#pragma once

#include "NetworkError.h"
#include "SecureSessionInfo.h"

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The TLS context and connection of one socket: applies the TLS settings and
// maps TLS failures to the -3xx codes.
//
// The client role always verifies the server: its certificate must chain to
// the settings' trusted certificates (the system's trust store when none are
// named) and carry the peer name. The server role presents the settings'
// certificate and, when trusted certificates are named, requires a client
// certificate that chains to them.
class CSecureSocket
{
public:
    enum eRole
    {
        CLIENT_ROLE,
        SERVER_ROLE
    };

    // pDescriptor: the owner's descriptor, read when connecting.
    CSecureSocket(eRole role, const int* pDescriptor);
    virtual ~CSecureSocket();
    CSecureSocket(const CSecureSocket&) = delete;
    CSecureSocket& operator=(const CSecureSocket&) = delete;

    void SetSessionInfo(const SSecureSessionInfo& info);
    // Client role: the host name or IPv4 address the server's certificate
    // must name.
    void SetPeerName(const std::string& name);

    INetworkError* InitializeContext();
    // The handshake over the owner's descriptor.
    INetworkError* Connect();
    INetworkError* Write(const char* data, unsigned int length);
    INetworkError* Read(char* buffer, unsigned int size, unsigned int& count);
    // The last Read failed on the peer's close notification.
    bool PeerEnded() const { return m_bPeerEnded; }

private:
    INetworkError* LoadOwnCertificate();
    INetworkError* LoadTrustedCertificates();
    INetworkError* SetPeerCheck();
    // code with the library's oldest queued error text and the kind.
    INetworkError* SendNetworkError(int kind, int code);
    static int PasswordCallback(char* buffer, int size, int rwflag, void* userData);

    eRole m_eRole;
    bool m_bSessionInfoGiven = false;
    // Set after a fatal TLS failure: no close notification is sent then.
    bool m_bFailed = false;
    bool m_bPeerEnded = false;
    SSL_CTX* m_pContext = nullptr;
    SSL* m_pConnection = nullptr;
    SSecureSessionInfo m_info;
    const int* m_pDescriptor;
    std::string m_strPeerName;
    std::string m_strPassPhrase;
};
