/*
 * Posts a request over a plain loopback TCP socket and collects the raw answer, headers included.
 * PostOverLoopback opens one connection per call, sends head and body unchanged, then reads until
 * the peer closes. The caller therefore supplies complete HTTP framing and should have the server
 * close the connection. The listening helper lets the system choose a port, and the free-port
 * helper borrows it to learn a number.
 */
#include "LoopbackPost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int s, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A send may take only part: after 60,000 of 100,000 bytes, the next
        // starts at offset 60,000.
        const ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ReadToEnd(int s, std::string& answer)
{
    char buffer[16384];
    while (true)
    {
        const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        answer.append(buffer, static_cast<size_t>(n));
    }
}
} // namespace

bool PostOverLoopback(int port, const std::string& head, const std::string& body, std::string& answer)
{
    answer.clear();
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const int on = 1;
    // Head and body go out in separate sends; without this, Nagle's algorithm could hold back the
    // body until the head is acknowledged.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    const sockaddr_in address = LoopbackAddress(port);
    const bool done = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                      SendAll(s, head) && SendAll(s, body) && ReadToEnd(s, answer);
    close(s);
    return done;
}

int FreeLoopbackPort()
{
    int port = 0;
    const int s = ListenOnLoopback(port);
    if (s < 0)
        return 0;
    // Nothing reserves the port after this, so the caller should bind it soon.
    close(s);
    return port;
}

// On success the caller owns the returned descriptor; on failure port is left unchanged.
int ListenOnLoopback(int& port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 makes bind pick a free one, which getsockname then reports.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(s, 16) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    {
        port = ntohs(address.sin_port);
        return s;
    }
    if (s >= 0)
        close(s);
    return -1;
}
