#include "NetStackInterface.h"

#include "BaseSocket.h"
#include "ClientSocket.h"
#include "HttpListener.h"
#include "ListenSocket.h"

namespace
{

// Stands in for the TLS sockets, which this library does not offer yet: it
// never opens a connection, so nothing travels in the clear by mistake.
class CUnavailableSecureSocket : public CBaseSocket
{
public:
    CUnavailableSecureSocket()
        : CBaseSocket(-1, 0, false)
    {
    }

    INetworkError* Connect() override
    {
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED, "TLS connections are not available");
    }
};

} // namespace

CNetStackInterface* CNetStackInterface::GetInstance()
{
    static CNetStackInterface instance;
    return &instance;
}

CNetStackInterface::CNetStackInterface()
{
    Initialize();
}

CNetStackInterface::~CNetStackInterface()
{
    CBaseSocket::Uninitialize();
}

bool CNetStackInterface::Initialize()
{
    CBaseSocket::Initialize();
    CNetworkError::LoadErrorStrings();
    return true;
}

ISocket* CNetStackInterface::GetServerSocket(int port, bool secure)
{
    if (secure)
        return new CUnavailableSecureSocket();
    return new CListenSocket(static_cast<unsigned int>(port));
}

ISocket* CNetStackInterface::ConnectSocket(const std::wstring& host, int port, const SSecureSessionInfo* pInfo)
{
    if (pInfo)
        return new CUnavailableSecureSocket();
    return new CClientSocket(host, port);
}

IHttpListener* CNetStackInterface::GetHttpListener(ISocket* socket)
{
    return new CHttpListener(socket);
}

void CNetStackInterface::StopReceiving(ISocket* socket)
{
    if (auto* own = dynamic_cast<CBaseSocket*>(socket))
        own->StopReceiving();
}
