// Loopback HTTP/1.1 receivers for the end-to-end benchmarks, compiled so
// that reading a request costs the machine next to nothing:
//
//     loopback_receivers COUNT
//
// listens on COUNT ports of 127.0.0.1, each served by a thread of its own,
// and prints "ports P1 ... PCOUNT" once they listen. Every request is
// answered 200 and its connection closed; once its body has been read, one
// line goes to the standard output:
//
//     request INDEX SECONDS METHOD PATH CONTENT-TYPE-HEX BODY-HEX
//
// SECONDS is CLOCK_MONOTONIC (Python's time.monotonic). It ends when its
// standard input ends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::mutex g_outputMutex;

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2 + 1);
    for (const unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex.empty() ? "-" : hex;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of a header in the header block (names compared in lower case).
std::string HeaderValue(const std::string& head, const std::string& name)
{
    const std::string lowered = Lower(head);
    const size_t at = lowered.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return std::string();
    size_t start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ')
        ++start;
    const size_t end = head.find("\r\n", start);
    return head.substr(start, end - start);
}

bool ReadMore(int fd, std::string& data)
{
    char buffer[65536];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    data.append(buffer, static_cast<size_t>(count));
    return true;
}

// The chunked body that starts at data[from], read to its end; false when
// the connection ended first.
bool ReadChunked(int fd, std::string& data, size_t from, std::string& body)
{
    size_t at = from;
    while (true)
    {
        size_t lineEnd;
        while ((lineEnd = data.find("\r\n", at)) == std::string::npos)
            if (!ReadMore(fd, data))
                return false;
        const size_t size = std::strtoul(data.substr(at, lineEnd - at).c_str(), nullptr, 16);
        at = lineEnd + 2;
        if (size == 0)
            return true;
        while (data.size() < at + size + 2)
            if (!ReadMore(fd, data))
                return false;
        body.append(data, at, size);
        at += size + 2;
    }
}

void Serve(int index, int listener)
{
    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n"
                                 "Connection: close\r\n\r\nrecorded";
    while (true)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string data;
        size_t headEnd;
        bool whole = true;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && (whole = ReadMore(fd, data)))
        {
        }
        std::string body;
        if (whole)
        {
            const std::string head = data.substr(0, headEnd + 2);
            const size_t bodyStart = headEnd + 4;
            if (Lower(HeaderValue(head, "transfer-encoding")) == "chunked")
                whole = ReadChunked(fd, data, bodyStart, body);
            else
            {
                const size_t length = std::strtoul(HeaderValue(head, "content-length").c_str(), nullptr, 10);
                while (whole && data.size() < bodyStart + length)
                    whole = ReadMore(fd, data);
                if (whole)
                    body = data.substr(bodyStart, length);
            }
            if (whole)
            {
                const double received = MonotonicSeconds();
                const size_t methodEnd = head.find(' ');
                const size_t pathEnd = head.find(' ', methodEnd + 1);
                const std::string line = "request " + std::to_string(index) + " " + std::to_string(received) +
                                         " " + head.substr(0, methodEnd) + " " +
                                         head.substr(methodEnd + 1, pathEnd - methodEnd - 1) + " " +
                                         Hex(HeaderValue(head, "content-type")) + " " + Hex(body) + "\n";
                {
                    std::lock_guard<std::mutex> lock(g_outputMutex);
                    std::fwrite(line.data(), 1, line.size(), stdout);
                    std::fflush(stdout);
                }
                (void)!::write(fd, answer, sizeof answer - 1);
            }
        }
        ::close(fd);
    }
}

int Listen(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}
} // namespace

int main(int argc, char** argv)
{
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0)
    {
        std::fprintf(stderr, "usage: loopback_receivers COUNT\n");
        return 2;
    }
    std::string ports = "ports";
    for (int index = 0; index < count; ++index)
    {
        int port = 0;
        const int listener = Listen(port);
        if (listener < 0)
        {
            std::perror("loopback_receivers: listen");
            return 1;
        }
        ports += " " + std::to_string(port);
        std::thread(Serve, index, listener).detach();
    }
    {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        std::printf("%s\n", ports.c_str());
        std::fflush(stdout);
    }
    // Ends with its reader.
    while (std::getchar() != EOF)
    {
    }
    return 0;
}
