/*
 * Hands out the library's sockets, HTTP clients and listeners as interface pointers. The single
 * instance sets up TLS, sockets and the error table when it is built and shuts the first two down
 * when it is destroyed. The objects are made with new and no pointer to them is kept here.
 */
#include "NetStackInterface.h"

#include "BaseSocket.h"
#include "ClientSocket.h"
#include "ConfigStore.h"
#include "HttpClient.h"
#include "HttpListener.h"
#include "ListenSocket.h"
#include "SecureClientSocket.h"
#include "SecureListenSocket.h"
#include "SslWrapper.h"

CNetStackInterface* CNetStackInterface::GetInstance()
{
    // Built on the first call, which C++ makes thread-safe, and destroyed at normal program exit.
    static CNetStackInterface instance;
    return &instance;
}

CNetStackInterface::CNetStackInterface()
{
    Initialize();
}

CNetStackInterface::~CNetStackInterface()
{
    // The reverse of the order in Initialize, so the TLS library goes last.
    CBaseSocket::Uninitialize();
    CSslWrapper::Cleanup();
}

bool CNetStackInterface::Initialize()
{
    CSslWrapper::Initialize();
    CBaseSocket::Initialize();
    CNetworkError::LoadErrorStrings();
    return true;
}

ISocket* CNetStackInterface::GetServerSocket(int port, bool secure)
{
    if (secure)
        return new CSecureListenSocket(static_cast<unsigned int>(port));
    return new CListenSocket(static_cast<unsigned int>(port));
}

ISocket* CNetStackInterface::ConnectSocket(const std::wstring& host, int port, const SSecureSessionInfo* pInfo)
{
    // The presence of settings selects TLS. Either way the socket comes back unconnected, and the
    // caller still has to call Connect.
    if (!pInfo)
        return new CClientSocket(host, port);
    ISocket* socket = new CSecureClientSocket(host, port);
    socket->SetCertificateInfo(pInfo);
    return socket;
}

IHttpClient* CNetStackInterface::GetHttpClient(const std::wstring& url)
{
    return new CHttpClient(url, ConfigStore::GetProxyURL());
}

bool CNetStackInterface::CreateClientCertAndKey(const SSecureSessionInfo& settings, const SCertificateInfo& info)
{
    const std::string passPhrase =
        settings.m_strPassPhrase.empty() ? ConfigStore::GetClientKeyPassPhrase() : settings.m_strPassPhrase;
    return CSslWrapper::CreateClientCertAndKey(settings.m_strPrivateKeyPath, settings.m_strCertificatePath, passPhrase,
                                               info);
}

IHttpListener* CNetStackInterface::GetHttpListener(ISocket* socket)
{
    return new CHttpListener(socket);
}

void CNetStackInterface::StopReceiving(ISocket* socket)
{
    // The cast gives null for a null pointer or a socket not derived from CBaseSocket, and the
    // call then does nothing.
    if (auto* own = dynamic_cast<CBaseSocket*>(socket))
        own->StopReceiving();
}
