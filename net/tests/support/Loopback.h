#pragma once

#include "NetStackInterface.h"

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port on the loopback interface that was free a moment ago.
inline int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// A listening socket of the facade on a free port; a TLS one with settings.
struct SListener
{
    std::unique_ptr<ISocket> m_pSocket;
    int m_nPort = 0;

    explicit SListener(const SSecureSessionInfo* pSecure = nullptr)
    {
        // Another test may take the free port first: try a few.
        for (int attempt = 0; attempt < 5 && !m_bReady; ++attempt)
        {
            m_nPort = FreePort();
            m_pSocket.reset(CNetStackInterface::GetInstance()->GetServerSocket(m_nPort, pSecure != nullptr));
            m_pSocket->SetCertificateInfo(pSecure);
            NetworkErrorPtr error(m_pSocket->Connect());
            if (!error)
                error.reset(m_pSocket->Bind());
            if (!error)
                error.reset(m_pSocket->Listen());
            m_bReady = !error;
        }
    }

    bool Ready() const { return m_bReady; }

    std::unique_ptr<ISocket> Accept()
    {
        ISocket* accepted = nullptr;
        NetworkErrorPtr error(m_pSocket->Accept(accepted));
        std::unique_ptr<ISocket> owned(accepted);
        return error ? nullptr : std::move(owned);
    }

    std::unique_ptr<ISocket> Connect()
    {
        std::unique_ptr<ISocket> client(
            CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", m_nPort, nullptr));
        NetworkErrorPtr error(client->Connect());
        return error ? nullptr : std::move(client);
    }

private:
    bool m_bReady = false;
};

// A connected client and its accepted server end.
struct SConnectedPair
{
    SListener m_listener;
    std::unique_ptr<ISocket> m_pClient;
    std::unique_ptr<ISocket> m_pServer;

    SConnectedPair()
    {
        m_pClient = m_listener.Connect();
        if (m_pClient)
            m_pServer = m_listener.Accept();
    }

    bool Ready() const { return m_pClient && m_pServer; }
};
