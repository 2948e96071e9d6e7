#pragma once

// A loopback HTTP server for transfer tests: answers GETs from a table of
// paths with bodies, 404 for other paths, and records every request target.
// One request per connection ("Connection: close"), one connection at a
// time. A path may also be served by a peer that never answers, by one
// whose body never ends, by one that closes in the middle of its head, or
// without a length, the body ended by a close or followed by a reset.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <linux/sockios.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

class CLoopbackHttpFileServer
{
public:
    enum EManner
    {
        ANSWERS,
        SILENT,  // reads the request and sends nothing until the client leaves
        ENDLESS, // a 200 answer without a length whose body goes on until the client leaves
        CUT_IN_HEAD, // closes the connection in the middle of the answer's headers
        STALLED_IN_BODY, // sends a part of the body it announced, then nothing until the client leaves
        UNTIL_CLOSE, // a 200 answer without a length whose body ends where the connection is closed
        RESET_AFTER_BODY, // the same answer, its connection reset once the client took it all
    };

    struct SReply
    {
        std::string m_body;
        int m_status = 200;
        bool m_truncated = false; // announces more bytes than it sends
        EManner m_manner = ANSWERS;
    };

    CLoopbackHttpFileServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_listener, 64) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~CLoopbackHttpFileServer()
    {
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    void Add(const std::string& path, const std::string& body, int status = 200, bool truncated = false)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = SReply{body, status, truncated, ANSWERS};
    }

    void AddMisbehaving(const std::string& path, EManner manner, const std::string& body = "")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = SReply{body, 200, false, manner};
    }

    std::vector<std::string> Targets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }

private:
    void Serve()
    {
        while (!m_stopping)
        {
            int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Answer(connection);
            close(connection);
        }
    }

    void Answer(int connection)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
        }
        size_t start = request.find(' ') + 1;
        std::string target = request.substr(start, request.find(' ', start) - start);
        SReply reply{"", 404, false, ANSWERS};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_targets.push_back(target);
            std::string path = target;
            if (path.compare(0, 7, "http://") == 0)
                path.erase(0, path.find('/', 7));
            auto found = m_replies.find(path);
            if (found != m_replies.end())
                reply = found->second;
        }
        if (reply.m_manner == SILENT)
            return WaitUntilClientLeaves(connection);
        if (reply.m_manner == ENDLESS)
            return SendForever(connection);
        if (reply.m_manner == CUT_IN_HEAD)
        {
            SendAll(connection, "HTTP/1.1 200 X\r\nContent-Le");
            return;
        }
        if (reply.m_manner == STALLED_IN_BODY)
        {
            SendAll(connection, "HTTP/1.1 200 X\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n%PDF part");
            return WaitUntilClientLeaves(connection);
        }
        if (reply.m_manner == UNTIL_CLOSE || reply.m_manner == RESET_AFTER_BODY)
        {
            SendAll(connection, "HTTP/1.0 200 X\r\nContent-Type: application/octet-stream\r\n\r\n" + reply.m_body);
            if (reply.m_manner == RESET_AFTER_BODY)
                ResetOnceTaken(connection);
            return;
        }
        size_t announced = reply.m_body.size() + (reply.m_truncated ? 1000 : 0);
        std::string head = "HTTP/1.1 " + std::to_string(reply.m_status) + " X\r\nContent-Length: " +
                           std::to_string(announced) + "\r\nContent-Type: application/octet-stream\r\n" +
                           "Connection: close\r\n\r\n";
        SendAll(connection, head);
        SendAll(connection, reply.m_body);
    }

    void WaitUntilClientLeaves(int connection)
    {
        timeval wait{0, 100000};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[256];
        while (!m_stopping)
        {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return;
        }
    }

    // Resets once the client acknowledged the whole answer, so that it waits
    // for more when the reset comes; the wait ends with the client's leaving
    // or the server's stop, not with a time.
    void ResetOnceTaken(int connection)
    {
        int unacknowledged = 1;
        while (!m_stopping && ioctl(connection, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               !ClientLeft(connection))
            usleep(1000);
        const linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }

    static bool ClientLeft(int connection)
    {
        char byte;
        const ssize_t n = recv(connection, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    void SendForever(int connection)
    {
        SendAll(connection, "HTTP/1.1 200 X\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
        const std::string block(65536, 'x');
        while (!m_stopping && SendAll(connection, block))
        {
        }
    }

    static bool SendAll(int connection, const std::string& data)
    {
        for (size_t sent = 0; sent < data.size();)
        {
            ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, SReply> m_replies;
    std::vector<std::string> m_targets;
    std::thread m_thread;
};
