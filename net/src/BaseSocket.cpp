/*
 * Keeps one socket descriptor, with -1 for none, and gives default answers for operations a
 * derived socket leaves out, mostly NET_METHOD_UNSUPPORTED. SetTimeOut and the single-direction
 * waits all end in SetWait, which remembers the last wait set and skips a setsockopt that would
 * change nothing. That memory belongs to the current descriptor, so code that replaces m_nSocket
 * has to call ForgetWaits. A shutdown ends traffic but keeps the descriptor; CloseSocket gives it
 * up.
 */
#include "BaseSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

CBaseSocket::CAddrWrapper::CAddrWrapper(const char* host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_PASSIVE counts only when host is null: the result is then the wildcard address, fit for
    // binding.
    hints.ai_flags = AI_PASSIVE;
    // After a failure the result pointer is unspecified, so it is nulled for IsOk and the
    // destructor to rely on.
    if (getaddrinfo(host, port.c_str(), &hints, &m_pResult) != 0)
        m_pResult = nullptr;
}

CBaseSocket::CAddrWrapper::~CAddrWrapper()
{
    if (m_pResult)
        freeaddrinfo(m_pResult);
}

CBaseSocket::CBaseSocket(int descriptor, int port, bool connected)
    : m_nSocket(descriptor)
    , m_nPort(port)
    , m_bConnected(connected)
{
}

CBaseSocket::~CBaseSocket()
{
    CloseSocket();
}

INetworkError* CBaseSocket::Connect()
{
    return nullptr;
}

INetworkError* CBaseSocket::Bind()
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

INetworkError* CBaseSocket::Listen()
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

INetworkError* CBaseSocket::Accept(ISocket*& pSocket)
{
    pSocket = nullptr;
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

INetworkError* CBaseSocket::SetTimeOut(int seconds)
{
    // A negative time-out becomes 0. The value is kept even without a descriptor, for ApplyTimeOut
    // to use once one is created.
    m_nTimeOutSeconds = seconds > 0 ? seconds : 0;
    return ApplyTimeOut();
}

bool CBaseSocket::SetWait(int option, std::chrono::milliseconds wait)
{
    std::chrono::milliseconds& inForce = option == SO_RCVTIMEO ? m_receiveWait : m_sendWait;
    if (inForce == wait)
        return true;
    timeval limit{};
    // 1500 ms become 1 s and 500000 us; a wait of 0 leaves both fields 0, which the kernel takes
    // as no limit.
    limit.tv_sec = static_cast<time_t>(wait.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    if (setsockopt(m_nSocket, SOL_SOCKET, option, &limit, sizeof(limit)) == -1)
    {
        // No wait of 0 or more equals -1, so the next call tries the kernel again instead of
        // trusting a value that was not set.
        inForce = std::chrono::milliseconds(-1);
        return false;
    }
    inForce = wait;
    return true;
}

INetworkError* CBaseSocket::ApplyTimeOut()
{
    if (m_nSocket == -1)
        return nullptr;
    const std::chrono::milliseconds wait = std::chrono::seconds(m_nTimeOutSeconds);
    if (!SetWait(SO_RCVTIMEO, wait) || !SetWait(SO_SNDTIMEO, wait))
        return CNetworkError::MakeErrorCode(NET_INVALID_SOCKET, "The time-out could not be set");
    return nullptr;
}

INetworkError* CBaseSocket::ApplyReceiveWait(std::chrono::milliseconds wait)
{
    return ApplyWait(SO_RCVTIMEO, wait);
}

INetworkError* CBaseSocket::ApplySendWait(std::chrono::milliseconds wait)
{
    return ApplyWait(SO_SNDTIMEO, wait);
}

INetworkError* CBaseSocket::ApplyWait(int option, std::chrono::milliseconds wait)
{
    if (m_nSocket == -1)
        return nullptr;
    if (!SetWait(option, wait))
        return CNetworkError::MakeErrorCode(NET_INVALID_SOCKET, "The time-out could not be set");
    return nullptr;
}

void CBaseSocket::StopReceiving()
{
    if (m_nSocket != -1)
        shutdown(m_nSocket, SHUT_RD);
}

INetworkError* CBaseSocket::Write(const char*, unsigned int)
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

INetworkError* CBaseSocket::Read(char*, unsigned int, unsigned int&)
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

INetworkError* CBaseSocket::ReadLine(char*, unsigned int, unsigned int&)
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

bool CBaseSocket::IsValid()
{
    return m_nSocket != -1;
}

void CBaseSocket::SetCertificateInfo(const SSecureSessionInfo*)
{
}

INetworkError* CBaseSocket::SetAttribute(std::wstring&, std::wstring&)
{
    return CNetworkError::MakeErrorCode(NET_METHOD_UNSUPPORTED);
}

bool CBaseSocket::Initialize()
{
    return true;
}

void CBaseSocket::Uninitialize()
{
}

std::string CBaseSocket::ConvertPortToStr(int port)
{
    return std::to_string(port);
}

INetworkError* CBaseSocket::MakeSocketBlocking()
{
    // The flags are read first so that clearing O_NONBLOCK keeps the others; a descriptor of -1
    // fails here and gives the error.
    const int flags = fcntl(m_nSocket, F_GETFL, 0);
    if (flags == -1 || fcntl(m_nSocket, F_SETFL, flags & ~O_NONBLOCK) == -1)
        return CNetworkError::MakeErrorCode(NET_SOCKET_NOT_INITIALIZED);
    return nullptr;
}

void CBaseSocket::CloseSocket()
{
    if (m_nSocket != -1)
    {
        close(m_nSocket);
        // A second call, such as the destructor's after a failed connect, must not close a number
        // the system may have given out again.
        m_nSocket = -1;
        ForgetWaits();
    }
}

void CBaseSocket::ShutdownSocket()
{
    if (m_nSocket != -1)
        shutdown(m_nSocket, SHUT_RDWR);
}
