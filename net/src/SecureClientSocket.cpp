/*
 * Runs a client socket's traffic through a CSecureSocket, while CClientSocket still handles the
 * TCP connection. The peer name and the settings must reach m_pSecure before Connect, which uses
 * them to build the context. Write and Receive then pass straight to the TLS layer.
 */
#include "SecureClientSocket.h"

#include "StringUtils.h"

// The TLS layer gets the address of m_nSocket, not its value, because the descriptor does not
// exist until Connect.
CSecureClientSocket::CSecureClientSocket(const std::wstring& host, int port)
    : CClientSocket(host, port)
    , m_pSecure(std::make_unique<CSecureSocket>(CSecureSocket::CLIENT_ROLE, &m_nSocket))
{
    m_pSecure->SetPeerName(StringUtils::stringFromwstring(host));
}

CSecureClientSocket::CSecureClientSocket(const int& descriptor)
    : CClientSocket(descriptor)
    , m_pSecure(std::make_unique<CSecureSocket>(CSecureSocket::SERVER_ROLE, &m_nSocket))
{
}

CSecureClientSocket::CSecureClientSocket(CClientSocket& plain, const std::wstring& host)
    : CClientSocket(plain.ReleaseDescriptor())
    , m_pSecure(std::make_unique<CSecureSocket>(CSecureSocket::CLIENT_ROLE, &m_nSocket))
{
    m_pSecure->SetPeerName(StringUtils::stringFromwstring(host));
}

// The TLS connection closes before the TCP connection under it.
CSecureClientSocket::~CSecureClientSocket()
{
    m_pSecure.reset();
}

INetworkError* CSecureClientSocket::Connect()
{
    // The context comes first, so a bad certificate or key is reported before a TCP connection is
    // opened.
    if (INetworkError* error = m_pSecure->InitializeContext())
        return error;
    if (INetworkError* error = CClientSocket::Connect())
        return error;
    return m_pSecure->Connect();
}

INetworkError* CSecureClientSocket::Write(const char* data, unsigned int length)
{
    return m_pSecure->Write(data, length);
}

void CSecureClientSocket::SetCertificateInfo(const SSecureSessionInfo* pInfo)
{
    if (pInfo)
        m_pSecure->SetSessionInfo(*pInfo);
}

INetworkError* CSecureClientSocket::Receive(char* buffer, unsigned int size, unsigned int& count)
{
    INetworkError* error = m_pSecure->Read(buffer, size, count);
    // Copied on failure too, since an orderly close by the peer arrives as an error from Read.
    m_bPeerEnded = m_pSecure->PeerEnded();
    return error;
}
