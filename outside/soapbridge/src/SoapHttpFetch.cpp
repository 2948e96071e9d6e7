/*
 * Fetches one file over a plain TCP connection. FetchToFile connects, sends the GET, collects
 * bytes up to the blank line that ends the header, lets ParseHead read status and length, and
 * streams the rest into a CPartialFile. Commit comes last, after the length check, so each earlier
 * failure returns without it. ParseSoapEndpoint supplies the endpoint and has to succeed first.
 */
#include "SoapHttpFetch.h"

#include "PartialFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
constexpr size_t MAX_HEADER_BYTES = 16 * 1024;
// Limits each single wait, not the whole transfer: a server that keeps sending a little may take
// much longer.
constexpr int IO_TIMEOUT_SECONDS = 30;

class CSocket
{
public:
    ~CSocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Connect(const SSoapEndpoint& endpoint)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(endpoint.m_host.c_str(), endpoint.m_port.c_str(), &hints, &found) != 0)
            return false;
        // Tries the addresses in turn and stops at the first that connects.
        for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next)
        {
            m_fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (m_fd < 0)
                continue;
            // Set before connect because on Linux the send timeout bounds the connection attempt
            // too.
            timeval timeout{IO_TIMEOUT_SECONDS, 0};
            setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            if (connect(m_fd, a->ai_addr, a->ai_addrlen) != 0)
            {
                close(m_fd);
                // Lets the loop go on to the next address and keeps the destructor from closing
                // the descriptor twice.
                m_fd = -1;
            }
        }
        freeaddrinfo(found);
        return m_fd >= 0;
    }
    bool SendAll(const std::string& data)
    {
        for (size_t sent = 0; sent < data.size();)
        {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a connection
            // closed by the peer an error here instead of a SIGPIPE that would end the process.
            ssize_t n = send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Bytes read, 0 at the end, -1 on failure. A wait that a signal
    // interrupts fails: that is how the caller's thread is told to give up.
    ssize_t Receive(char* buffer, size_t length) { return recv(m_fd, buffer, length, 0); }

private:
    int m_fd = -1;
};

// Status code of "HTTP/1.x NNN ..." and the Content-Length value (-1 when absent).
bool ParseHead(std::string_view head, int& status, long long& contentLength)
{
    if (head.substr(0, 5) != "HTTP/")
        return false;
    size_t space = head.find(' ');
    if (space == std::string_view::npos)
        return false;
    // "HTTP/1.0 200 OK" gives 200. Text that is no number gives 0, which the last line rejects.
    status = std::atoi(std::string(head.substr(space + 1, 3)).c_str());
    contentLength = -1;
    // Starting at the first line break skips the status line. When the length is given more than
    // once, the last one counts.
    for (size_t line = head.find("\r\n"); line != std::string_view::npos; line = head.find("\r\n", line + 2))
    {
        std::string_view rest = head.substr(line + 2);
        static const char name[] = "content-length:";
        // sizeof name includes the NUL, so 15 characters are compared. atoll skips the blank
        // before the number.
        if (rest.size() > sizeof name && strncasecmp(rest.data(), name, sizeof name - 1) == 0)
            contentLength = std::atoll(std::string(rest.substr(sizeof name - 1, 20)).c_str());
    }
    return status > 0;
}
} // namespace

bool ParseSoapEndpoint(const std::string& url, SSoapEndpoint& endpoint)
{
    size_t start = url.find("//");
    if (start == std::string::npos)
        return false;
    start += 2;
    std::string authority = url.substr(start, url.find('/', start) - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    size_t colon = authority.find(':');
    endpoint.m_host = authority.substr(0, colon);
    // Without a colon m_port keeps its value, "80" in a fresh endpoint. "host:" gives an empty
    // port and is refused.
    if (colon != std::string::npos)
        endpoint.m_port = authority.substr(colon + 1);
    return !endpoint.m_host.empty() && !endpoint.m_port.empty();
}

int FetchToFile(const SSoapEndpoint& endpoint, const std::string& path, const std::string& target,
                const std::function<void(int)>& progress)
{
    progress(0);
    CSocket socket;
    if (!socket.Connect(endpoint))
        return SOAP_FETCH_CONNECT_FAILED;
    // With HTTP/1.0 and Connection: close the server ends the body by closing, so a Receive of 0
    // marks its end.
    if (!socket.SendAll("GET " + path + " HTTP/1.0\r\nHost: " + endpoint.m_host + "\r\nConnection: close\r\n\r\n"))
        return SOAP_FETCH_CONNECT_FAILED;

    std::string head;
    char buffer[64 * 1024];
    size_t headEnd;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos)
    {
        // Checked before each read, so head can pass the limit by up to one buffer.
        if (head.size() > MAX_HEADER_BYTES)
            return SOAP_FETCH_BAD_ANSWER;
        ssize_t n = socket.Receive(buffer, sizeof buffer);
        if (n <= 0)
            return SOAP_FETCH_BAD_ANSWER;
        head.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    long long expected = -1;
    if (!ParseHead(std::string_view(head).substr(0, headEnd), status, expected) || status < 200 || status > 299)
        return SOAP_FETCH_BAD_ANSWER;

    // Opened only after a 2xx status, so a refused request does not touch the target.
    CPartialFile file(target, 0640);
    if (!file.IsOpen())
        return SOAP_FETCH_FILE_FAILED;
    // The read that brought the blank line may also have brought the start of the body; + 4 skips
    // the two line breaks.
    std::string first = head.substr(headEnd + 4);
    long long received = static_cast<long long>(first.size());
    if (!file.Write(first.data(), first.size()))
        return SOAP_FETCH_FILE_FAILED;
    int reported = 0;
    for (;;)
    {
        if (expected > 0)
        {
            // 150000 of 300000 bytes give 50. Only rising values are reported, and 100 is held
            // back until the file is committed.
            int percent = static_cast<int>(received * 100 / expected);
            if (percent > reported && percent < 100)
                progress(reported = percent);
        }
        ssize_t n = socket.Receive(buffer, sizeof buffer);
        if (n < 0)
            return SOAP_FETCH_BAD_ANSWER;
        if (n == 0)
            break;
        received += n;
        if (!file.Write(buffer, static_cast<size_t>(n)))
            return SOAP_FETCH_FILE_FAILED;
    }
    // A body shorter or longer than announced fails before Commit. Without a Content-Length,
    // whatever came before the close is accepted.
    if (expected >= 0 && received != expected)
        return SOAP_FETCH_BAD_ANSWER;
    if (!file.Commit())
        return SOAP_FETCH_FILE_FAILED;
    progress(100);
    return SOAP_FETCH_OK;
}
