#pragma once

#include "ListenSocket.h"

// A listening socket whose accepted connections speak TLS in the server
// role: Accept runs the server handshake with the settings given here.
class CSecureListenSocket : public CListenSocket
{
public:
    explicit CSecureListenSocket(unsigned int port);

    void SetCertificateInfo(const SSecureSessionInfo* pInfo) override;
    ISocket* CreateCorrespondingClientSocket(int& descriptor) override;

private:
    SSecureSessionInfo m_info;
    bool m_bInfoGiven = false;
};
