#pragma once

#include "ClientSocket.h"
#include "SecureSocket.h"

#include <memory>
#include <string>

// A client socket whose reads and writes pass through TLS: the client end
// of an "https" connection, or the server end of a connection accepted by a
// TLS listening socket.
class CSecureClientSocket : public CClientSocket
{
public:
    // Client role, not connected; the server's certificate must name host.
    CSecureClientSocket(const std::wstring& host, int port);
    // Server role over an accepted descriptor (never -1).
    explicit CSecureClientSocket(const int& descriptor);
    // Client role over the connected descriptor of plain, which is left
    // without one (a proxy tunnel); the server's certificate must name host.
    // plain must hold no input read ahead.
    CSecureClientSocket(CClientSocket& plain, const std::wstring& host);
    ~CSecureClientSocket() override;

    // Context, TCP connection (or the adopted one made blocking), handshake.
    INetworkError* Connect() override;
    INetworkError* Write(const char* data, unsigned int length) override;
    // The settings must be given.
    void SetCertificateInfo(const SSecureSessionInfo* pInfo) override;

protected:
    INetworkError* Receive(char* buffer, unsigned int size, unsigned int& count) override;
    // Bytes on the connection are records, not input: every receive goes
    // through the record layer.
    bool ReceiveArrived(char*, unsigned int, unsigned int&, INetworkError*&) override { return false; }

private:
    std::unique_ptr<CSecureSocket> m_pSecure;
};
