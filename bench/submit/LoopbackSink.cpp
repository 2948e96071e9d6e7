/*
 * Accepts one connection at a time on a background thread, counts the received bytes down from the
 * expected number, then answers and closes. The constructor starts the thread only when the
 * listener opened; the destructor joins it before closing the listener. The expected count is read
 * once per connection, so it has to be set before the client connects.
 */
#include "LoopbackSink.h"

#include "LoopbackPost.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

CLoopbackSink::CLoopbackSink()
{
    m_listener = ListenOnLoopback(m_port);
    if (m_listener >= 0)
        m_thread = std::thread([this] { Serve(); });
}

CLoopbackSink::~CLoopbackSink()
{
    // Set before the wake-up connection, so that Serve sees it once accept returns and neither
    // drains that connection nor waits again.
    m_stopping = true;
    if (m_thread.joinable())
    {
        // A connection of its own ends the wait in accept.
        std::string answer;
        PostOverLoopback(m_port, std::string(), std::string(), answer);
        m_thread.join();
    }
    if (m_listener >= 0)
        close(m_listener);
}

void CLoopbackSink::Serve()
{
    while (!m_stopping)
    {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!m_stopping)
            Drain(connection);
        close(connection);
    }
}

void CLoopbackSink::Drain(int connection)
{
    const int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    size_t left = m_expected;
    while (left > 0)
    {
        const ssize_t n = recv(connection, m_piece.data(), m_piece.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // More bytes than expected may arrive; the clamp keeps the unsigned count from wrapping.
        left -= std::min(left, static_cast<size_t>(n));
    }
    static const char ANSWER[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(connection, ANSWER, sizeof(ANSWER) - 1, MSG_NOSIGNAL);
}
