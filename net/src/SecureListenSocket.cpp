/*
 * Makes accepted connections TLS sockets by replacing the factory that Accept calls, and passes on
 * the settings before Accept runs the handshake.
 */
#include "SecureListenSocket.h"

#include "SecureClientSocket.h"

CSecureListenSocket::CSecureListenSocket(unsigned int port)
    : CListenSocket(port)
{
}

void CSecureListenSocket::SetCertificateInfo(const SSecureSessionInfo* pInfo)
{
    if (!pInfo)
        return;
    // A copy, so later changes to the caller's settings have no effect here.
    m_info = *pInfo;
    m_bInfoGiven = true;
}

ISocket* CSecureListenSocket::CreateCorrespondingClientSocket(int& descriptor)
{
    CSecureClientSocket* socket = new CSecureClientSocket(descriptor);
    if (m_bInfoGiven)
        socket->SetCertificateInfo(&m_info);
    return socket;
}
