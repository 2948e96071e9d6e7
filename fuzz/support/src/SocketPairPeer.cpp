#include "SocketPairPeer.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzzsupport
{

CSocketPairPeer::CSocketPairPeer(const uint8_t* data, size_t size) : m_request(reinterpret_cast<const char*>(data), size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    m_client = pair[0];
    m_server = pair[1];
    m_thread = std::thread(&CSocketPairPeer::Talk, this);
}

CSocketPairPeer::~CSocketPairPeer()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_server != -1)
        close(m_server);
}

int CSocketPairPeer::TakeServerDescriptor()
{
    const int server = m_server;
    m_server = -1;
    return server;
}

void CSocketPairPeer::Talk()
{
    size_t sent = 0;
    bool sending = true;
    if (m_request.empty())
    {
        shutdown(m_client, SHUT_WR);
        sending = false;
    }
    char answer[65536];
    for (;;)
    {
        pollfd events{m_client, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (poll(&events, 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (sending && (events.revents & (POLLOUT | POLLERR | POLLHUP)))
        {
            const ssize_t count = send(m_client, m_request.data() + sent, m_request.size() - sent, MSG_NOSIGNAL);
            if (count > 0)
                sent += static_cast<size_t>(count);
            if (count < 0 && errno != EINTR && errno != EAGAIN)
                sent = m_request.size();
            if (sent == m_request.size())
            {
                shutdown(m_client, SHUT_WR);
                sending = false;
            }
        }
        if (events.revents & (POLLIN | POLLHUP | POLLERR))
        {
            const ssize_t count = recv(m_client, answer, sizeof answer, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    close(m_client);
}

} // namespace fuzzsupport
