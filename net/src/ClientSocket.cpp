#include "ClientSocket.h"

#include "StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Header block and body (or the body's pieces) leave in separate writes;
// without this a write after the first may wait for the peer's delayed
// acknowledgement.
void DisableSendDelay(int descriptor)
{
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// The time bytes buy at a pace's rate.
std::chrono::milliseconds PaceTime(size_t bytes, const SPeerPace& pace)
{
    return std::chrono::milliseconds(static_cast<long long>(bytes * 1000 / pace.m_nMinRate));
}

} // namespace

CClientSocket::CClientSocket(const std::wstring& host, int port)
    : CBaseSocket(-1, port, false)
    , m_strHost(host)
{
}

CClientSocket::CClientSocket(const int& descriptor)
    : CBaseSocket(descriptor, 0, true)
{
    // An answer leaves in several writes (header block, body pieces).
    if (descriptor >= 0)
        DisableSendDelay(descriptor);
}

CClientSocket::~CClientSocket()
{
    ShutdownSocket();
}

int CClientSocket::ReleaseDescriptor()
{
    const int descriptor = m_nSocket;
    m_nSocket = -1;
    m_bConnected = false;
    ForgetWaits();
    return descriptor;
}

INetworkError* CClientSocket::Connect()
{
    if (m_bConnected)
    {
        INetworkError* error = MakeSocketBlocking();
        if (!error)
            DisableSendDelay(m_nSocket);
        return error;
    }
    if (m_nPort <= 0)
        return CNetworkError::MakeErrorCode(NET_INVALID_ADDRESS);

    const std::string host = StringUtils::stringFromwstring(m_strHost);
    CAddrWrapper address(host.c_str(), ConvertPortToStr(m_nPort));
    if (!address.IsOk())
        return CNetworkError::MakeErrorCode(NET_INVALID_ADDRESS);

    const addrinfo* first = address.GetFirst();
    m_nSocket = socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC, first->ai_protocol);
    if (m_nSocket == -1)
        return CNetworkError::MakeErrorCode(NET_INVALID_SOCKET);
    ForgetWaits();
    NetworkErrorPtr notApplied(ApplyTimeOut()); // the connection works without it

    int result;
    do
        result = connect(m_nSocket, first->ai_addr, first->ai_addrlen);
    while (result == -1 && errno == EINTR);
    if (result == -1)
    {
        CloseSocket();
        return CNetworkError::MakeErrorCode(NET_INVALID_ADDRESS);
    }
    m_bConnected = true;
    DisableSendDelay(m_nSocket);
    return nullptr;
}

INetworkError* CClientSocket::Write(const char* data, unsigned int length)
{
    unsigned int sent = 0;
    std::chrono::steady_clock::time_point lastSent = std::chrono::steady_clock::now();
    while (sent < length)
    {
        if (INetworkError* error = KeepSendPace(lastSent))
            return error;
        // A peer that has gone away must not end the process with SIGPIPE.
        const ssize_t result = send(m_nSocket, data + sent, length - sent, MSG_NOSIGNAL);
        if (result < 0)
        {
            if (errno == EINTR)
                continue;
            // A wait the pace cut short is no time-out.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && m_send.m_pace &&
                (m_nTimeOutSeconds == 0 ||
                 std::chrono::steady_clock::now() < lastSent + std::chrono::seconds(m_nTimeOutSeconds)))
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "Send timed out");
            return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR);
        }
        sent += static_cast<unsigned int>(result);
        m_send.m_nBytes += static_cast<size_t>(result);
        lastSent = std::chrono::steady_clock::now();
    }
    return nullptr;
}

void CClientSocket::SetSendPace(SPeerPace pace)
{
    StartPace(m_send, std::move(pace));
}

void CClientSocket::ClearSendPace()
{
    EndPace(m_send);
}

void CClientSocket::StartPace(SPaced& paced, SPeerPace pace)
{
    paced.m_pace = std::move(pace);
    paced.m_nBytes = 0;
    paced.m_bAllowedBehind = false;
}

void CClientSocket::EndPace(SPaced& paced)
{
    if (!paced.m_pace)
        return;
    paced.m_pace.reset();
    // The send wait of a pace stays until a send without one (see
    // KeepSendPace): an answer after another sets no wait.
    if (&paced == &m_receive)
        RestoreReceiveWait();
}

INetworkError* CClientSocket::KeepSendPace(std::chrono::steady_clock::time_point lastSent)
{
    using namespace std::chrono;
    if (!m_send.m_pace)
    {
        NetworkErrorPtr restored(ApplySendWait(seconds(m_nTimeOutSeconds)));
        return nullptr;
    }
    const SPeerPace& pace = *m_send.m_pace;
    const bool mayBeRefused = !m_send.m_bAllowedBehind && pace.m_mayFallBehind;
    const steady_clock::time_point now = steady_clock::now();
    // Before the first bound the bytes delivered cannot matter; they are
    // asked of the kernel only after it.
    const steady_clock::time_point firstBound =
        pace.m_start + (mayBeRefused ? std::min<milliseconds>(pace.m_first, pace.m_grace) : pace.m_first);
    size_t delivered = 0;
    if (now >= firstBound)
    {
        // Bytes count once the peer has them, not while they wait in the
        // kernel's send buffer.
        int unacknowledged = 0;
        if (ioctl(m_nSocket, SIOCOUTQ, &unacknowledged) == -1 || unacknowledged < 0)
            unacknowledged = 0;
        delivered = m_send.m_nBytes - std::min(m_send.m_nBytes, static_cast<size_t>(unacknowledged));
    }
    const steady_clock::time_point deadline = pace.m_start + pace.m_first + PaceTime(delivered, pace);
    if (now >= deadline)
        return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "Answer not sent at " +
                                                                       std::to_string(pace.m_nMinRate) +
                                                                       " bytes per second after its first " +
                                                                       std::to_string(pace.m_first.count()) + " s");
    const steady_clock::time_point behind = pace.m_start + pace.m_grace + PaceTime(delivered, pace);
    if (mayBeRefused && now >= behind)
    {
        if (!pace.m_mayFallBehind())
            return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR, "The peer fell behind the pace and was refused");
        m_send.m_bAllowedBehind = true;
    }
    steady_clock::time_point until = deadline;
    if (!m_send.m_bAllowedBehind && pace.m_mayFallBehind)
        until = std::min(until, behind);
    if (m_nTimeOutSeconds > 0)
        until = std::min(until, lastSent + seconds(m_nTimeOutSeconds));
    // A send that waits ends by until, to look at the pace again (Write
    // goes on waiting when it has not failed): the wait in force is kept
    // while it ends by then, else a turn of at most PACE_TURN is set.
    // Rounded up and a millisecond longer, a wait for until ends past it.
    const milliseconds left = ceil<milliseconds>(until - now) + milliseconds(1);
    if (SendWait() > milliseconds(0) && SendWait() <= left)
        return nullptr;
    return ApplySendWait(std::min(left, PACE_TURN));
}

INetworkError* CClientSocket::Receive(char* buffer, unsigned int size, unsigned int& count)
{
    ssize_t result;
    do
        result = recv(m_nSocket, buffer, size, 0);
    while (result < 0 && errno == EINTR);
    return ReceiveResult(result, count);
}

INetworkError* CClientSocket::ReceiveResult(ssize_t result, unsigned int& count)
{
    if (result == 0)
    {
        m_bPeerEnded = true;
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED);
    }
    // A peer silent for the whole time-out is given up like a closed one.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "Nothing received within the time-out");
    if (result < 0)
        return CNetworkError::MakeErrorCode(NET_UNSPECIFIED_ERROR);
    count = static_cast<unsigned int>(result);
    return nullptr;
}

INetworkError* CClientSocket::Read(char* buffer, unsigned int size, unsigned int& count)
{
    if (size == 0)
    {
        count = 0;
        return nullptr;
    }
    if (PendingInput() > 0)
    {
        const size_t taken = std::min<size_t>(size, PendingInput());
        std::memcpy(buffer, m_readAhead.data() + m_nPendingStart, taken);
        m_nPendingStart += taken;
        count = static_cast<unsigned int>(taken);
        return nullptr;
    }
    return ReceiveBeforeDeadline(buffer, size, count);
}

void CClientSocket::SetReceiveDeadline(std::chrono::steady_clock::time_point deadline)
{
    m_deadline = deadline;
}

void CClientSocket::ClearReceiveDeadline()
{
    if (!m_deadline)
        return;
    m_deadline.reset();
    RestoreReceiveWait();
}

void CClientSocket::RestoreReceiveWait()
{
    NetworkErrorPtr restored(ApplyReceiveWait(std::chrono::seconds(m_nTimeOutSeconds)));
}

void CClientSocket::SetReceivePace(SPeerPace pace)
{
    StartPace(m_receive, std::move(pace));
}

void CClientSocket::ClearReceivePace()
{
    EndPace(m_receive);
}

std::chrono::milliseconds CClientSocket::PacedTime() const
{
    return PaceTime(m_receive.m_nBytes, *m_receive.m_pace);
}

std::chrono::steady_clock::time_point CClientSocket::PaceDeadline() const
{
    if (!m_receive.m_pace)
        return std::chrono::steady_clock::time_point::max();
    return m_receive.m_pace->m_start + m_receive.m_pace->m_first + PacedTime();
}

std::optional<std::chrono::steady_clock::time_point> CClientSocket::EarliestDeadline() const
{
    if (!m_receive.m_pace)
        return m_deadline;
    return m_deadline ? std::min(*m_deadline, PaceDeadline()) : PaceDeadline();
}

bool CClientSocket::WaitForInput(std::chrono::steady_clock::time_point until) const
{
    using namespace std::chrono;
    while (true)
    {
        const long long left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        pollfd waiting{m_nSocket, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 3600000)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return ready < 0;
    }
}

INetworkError* CClientSocket::KeepPace()
{
    using namespace std::chrono;
    if (!m_receive.m_pace || m_receive.m_bAllowedBehind || !m_receive.m_pace->m_mayFallBehind)
        return nullptr;
    const steady_clock::time_point behind = m_receive.m_pace->m_start + m_receive.m_pace->m_grace + PacedTime();
    const steady_clock::time_point now = steady_clock::now();
    if (now >= behind && m_receive.m_nBytes == 0 && WaitForInput(now))
    {
        // The request came while its connection waited for a thread: the
        // peer was prompt, its pace starts now.
        m_receive.m_pace->m_start = now;
        return nullptr;
    }
    if (now < behind)
    {
        // Bytes that come in time keep the request prompt.
        steady_clock::time_point until = std::min(behind, *EarliestDeadline());
        if (m_nTimeOutSeconds > 0)
            until = std::min(until, now + seconds(m_nTimeOutSeconds));
        if (WaitForInput(until))
            return nullptr;
        if (steady_clock::now() < behind)
            return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "Nothing received within the time-out");
    }
    if (!m_receive.m_pace->m_mayFallBehind())
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "The peer fell behind the pace and was refused");
    m_receive.m_bAllowedBehind = true;
    return nullptr;
}

INetworkError* CClientSocket::ReceiveBeforeDeadline(char* buffer, unsigned int size, unsigned int& count)
{
    m_bPeerEnded = false;
    INetworkError* error = nullptr;
    if (!ReceiveInPace(buffer, size, count, error))
        error = ReceiveWhenPaced(buffer, size, count);
    if (!error && m_receive.m_pace)
        m_receive.m_nBytes += count;
    return error;
}

INetworkError* CClientSocket::ReceiveWhenPaced(char* buffer, unsigned int size, unsigned int& count)
{
    const std::chrono::steady_clock::time_point silentSince = std::chrono::steady_clock::now();
    if (INetworkError* error = KeepPace())
        return error;
    const std::optional<std::chrono::steady_clock::time_point> deadline = EarliestDeadline();
    return deadline ? ReceiveWithin(*deadline, silentSince, buffer, size, count) : Receive(buffer, size, count);
}

bool CClientSocket::ReceiveInPace(char* buffer, unsigned int size, unsigned int& count, INetworkError*& error)
{
    using namespace std::chrono;
    const std::optional<steady_clock::time_point> deadline = EarliestDeadline();
    if (!deadline)
        return false;
    const steady_clock::time_point now = steady_clock::now();
    if (now >= *deadline)
        return false;
    // A request behind its pace, or one whose first bytes may have waited
    // for a thread, has its pace looked at first.
    if (m_receive.m_pace && !m_receive.m_bAllowedBehind && m_receive.m_pace->m_mayFallBehind &&
        now >= m_receive.m_pace->m_start + m_receive.m_pace->m_grace + PacedTime())
        return false;
    // A request's first bytes have seldom arrived when they are read (its
    // peer has only just had the answer before): they are waited for, not
    // tried for first.
    if (m_receive.m_pace && m_receive.m_nBytes == 0)
        return false;
    return ReceiveArrived(buffer, size, count, error);
}

bool CClientSocket::ReceiveArrived(char* buffer, unsigned int size, unsigned int& count, INetworkError*& error)
{
    if (m_nSocket == -1)
        return false;
    ssize_t result;
    do
        result = recv(m_nSocket, buffer, size, MSG_DONTWAIT);
    while (result < 0 && errno == EINTR);
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    error = ReceiveResult(result, count);
    return true;
}

INetworkError* CClientSocket::ReceiveWithin(std::chrono::steady_clock::time_point deadline,
                                            std::chrono::steady_clock::time_point silentSince, char* buffer,
                                            unsigned int size, unsigned int& count)
{
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    if (now >= deadline)
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "Receive deadline passed");
    // A socket's wait may end up to a clock tick early: rounded up and a
    // millisecond longer, a wait for the deadline ends past it.
    const milliseconds left = ceil<milliseconds>(deadline - now) + milliseconds(1);
    const milliseconds idle = duration_cast<milliseconds>(silentSince + seconds(m_nTimeOutSeconds) - now);
    if (m_nTimeOutSeconds > 0 && idle.count() <= 0)
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "Nothing received within the time-out");
    const milliseconds wait = m_nTimeOutSeconds > 0 ? std::min(left, idle) : left;
    // The wait in force is kept when it ends no more than a hundredth of
    // the wait (at least a millisecond) after this one: a receive after a
    // short wait for its bytes then needs no setting, nor does the time-out
    // after it.
    const milliseconds inForce = ReceiveWait();
    if (inForce < wait || inForce > wait + std::max(wait / 100, milliseconds(1)))
    {
        if (INetworkError* error = ApplyReceiveWait(wait))
            return error;
    }
    INetworkError* error = Receive(buffer, size, count);
    if (error && steady_clock::now() >= deadline)
    {
        delete error;
        return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED, "Receive deadline passed");
    }
    return error;
}

INetworkError* CClientSocket::ReadLine(char* buffer, unsigned int size, unsigned int& count)
{
    count = 0;
    if (size == 0)
        return nullptr;
    if (m_readAhead.empty())
        m_readAhead.resize(READ_AHEAD_SIZE);
    while (count + 1 < size)
    {
        if (PendingInput() == 0)
        {
            unsigned int received = 0;
            if (INetworkError* error = ReceiveBeforeDeadline(m_readAhead.data(), READ_AHEAD_SIZE, received))
            {
                buffer[count] = '\0';
                return error;
            }
            m_nPendingStart = 0;
            m_nPendingEnd = received;
        }
        // The pending bytes up to the line's end (a line feed or a zero
        // byte), as many as the buffer takes.
        const char* const pending = m_readAhead.data() + m_nPendingStart;
        const size_t room = std::min<size_t>(PendingInput(), size - 1 - count);
        const char* const end = std::find_if(pending, pending + room, [](char c) { return c == '\n' || c == '\0'; });
        const size_t taken = static_cast<size_t>(end - pending);
        std::memcpy(buffer + count, pending, taken);
        count += static_cast<unsigned int>(taken);
        m_nPendingStart += taken;
        if (taken < room)
        {
            ++m_nPendingStart;
            break;
        }
    }
    buffer[count] = '\0';
    return nullptr;
}
