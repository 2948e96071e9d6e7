/*
 * Plays the remote end of a connection from memory. A thread sends the request bytes over one end
 * of a socket pair and discards what comes back; TakeServerDescriptor hands out the other end.
 * TalkAndClose runs until that other end closes or fails, so it has to be closed before the
 * destructor joins the thread.
 */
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
    m_thread = std::thread([this] { TalkAndClose(m_client, m_request); });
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
    // Ownership passes to the caller: with -1 left behind, the destructor does not close the
    // descriptor and a second call returns -1.
    const int server = m_server;
    m_server = -1;
    return server;
}

void TalkAndClose(int descriptor, const std::string& bytes)
{
    size_t sent = 0;
    bool sending = true;
    if (bytes.empty())
    {
        shutdown(descriptor, SHUT_WR);
        sending = false;
    }
    char answer[65536];
    for (;;)
    {
        // Asks for POLLOUT only while bytes are left; a writable socket would otherwise wake poll
        // at once, again and again.
        pollfd events{descriptor, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (poll(&events, 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (sending && (events.revents & (POLLOUT | POLLERR | POLLHUP)))
        {
            const ssize_t count = send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0)
                sent += static_cast<size_t>(count);
            // A failed send counts as all sent, which ends the sending below; EINTR and EAGAIN
            // leave the count alone for another try.
            if (count < 0 && errno != EINTR && errno != EAGAIN)
                sent = bytes.size();
            if (sent == bytes.size())
            {
                shutdown(descriptor, SHUT_WR);
                sending = false;
            }
        }
        if (events.revents & (POLLIN | POLLHUP | POLLERR))
        {
            // Does not block when the wake-up brought no data; 0 means the other end has finished
            // writing.
            const ssize_t count = recv(descriptor, answer, sizeof answer, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    close(descriptor);
}

} // namespace fuzzsupport
