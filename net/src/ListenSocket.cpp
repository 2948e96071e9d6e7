/*
 * Opens an IPv4 TCP listening socket and turns accepted connections into socket objects. Connect
 * creates the descriptor that Bind, Listen and Accept work on, and these three return an error
 * until it has run. Accept gets its object from the virtual CreateCorrespondingClientSocket, so a
 * derived class can supply another kind of socket without repeating the accept loop.
 */
#include "ListenSocket.h"

#include "ClientSocket.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

CListenSocket::CListenSocket(unsigned int port)
    : CBaseSocket(-1, static_cast<int>(port), false)
{
}

INetworkError* CListenSocket::Connect()
{
    if (m_bConnected)
        return nullptr;
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
    m_nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket == -1)
        return CNetworkError::MakeErrorCode(NET_INVALID_SOCKET);
    ForgetWaits();
    m_bConnected = true;
    return nullptr;
}

INetworkError* CListenSocket::Bind()
{
    if (!m_bConnected)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);
    // Port 0 would make the system pick a free port, so it is refused along with negative values.
    if (m_nPort <= 0)
        return CNetworkError::MakeErrorCode(NET_INVALID_ADDRESS);
    CAddrWrapper address(nullptr, ConvertPortToStr(m_nPort));
    if (!address.IsOk())
        return CNetworkError::MakeErrorCode(NET_INVALID_ADDRESS);

    // Must be set before bind: it lets a restarted server take its port again while old
    // connections linger in TIME_WAIT.
    const int on = 1;
    setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const addrinfo* first = address.GetFirst();
    if (bind(m_nSocket, first->ai_addr, first->ai_addrlen) == -1)
        return CNetworkError::MakeErrorCode(NET_BIND_FAILED);
    return nullptr;
}

INetworkError* CListenSocket::Listen()
{
    if (!m_bConnected)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);
    if (listen(m_nSocket, BACKLOG) == -1)
        return CNetworkError::MakeErrorCode(NET_LISTEN_FAILED);
    return nullptr;
}

INetworkError* CListenSocket::Accept(ISocket*& pSocket)
{
    pSocket = nullptr;
    if (!m_bConnected)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);

    // A time-out on the listening socket only makes accept look again.
    int descriptor;
    do
        descriptor = accept4(m_nSocket, nullptr, nullptr, SOCK_CLOEXEC);
    while (descriptor == -1 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
    if (descriptor == -1)
        return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, std::string("accept: ") + strerror(errno));

    // Stored before Connect runs, so when Connect fails the caller receives an error and a socket
    // object, and has both to release.
    pSocket = CreateCorrespondingClientSocket(descriptor);
    return pSocket->Connect();
}

ISocket* CListenSocket::CreateCorrespondingClientSocket(int& descriptor)
{
    return new CClientSocket(descriptor);
}
