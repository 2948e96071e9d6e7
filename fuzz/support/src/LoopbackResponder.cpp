#include "LoopbackResponder.h"

#include "FuzzSandbox.h"
#include "SocketPairPeer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzzsupport
{

CLoopbackResponder::CLoopbackResponder()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one, which getsockname writes back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        std::perror("fuzz: the loopback responder cannot listen");
        std::abort();
    }
    m_port = ntohs(address.sin_port);
    AllowLoopbackPort(m_port);
}

CLoopbackResponder::~CLoopbackResponder()
{
    // Joined before the close, as the thread may still poll or accept on the listener.
    Finish();
    close(m_listener);
}

std::string CLoopbackResponder::Url(const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port);
}

void CLoopbackResponder::Answer(const std::string& bytes)
{
    Finish();
    m_bytes = bytes;
    m_thread = std::thread([this] {
        pollfd waiting{m_listener, POLLIN, 0};
        // Gives up after 10 seconds, so that Finish returns even when no client ever connects.
        if (poll(&waiting, 1, 10000) != 1)
            return;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            TalkAndClose(connection, m_bytes);
    });
}

void CLoopbackResponder::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace fuzzsupport
