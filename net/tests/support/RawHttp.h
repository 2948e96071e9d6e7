#pragma once

#include "Socket.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

// One whole HTTP request as its raw bytes: the header block and a body of
// its content length. Empty when the connection ended first.
inline std::string ReadRawRequest(ISocket* socket)
{
    std::string raw;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t total = std::string::npos;
    while (total == std::string::npos || raw.size() < total)
    {
        unsigned int count = 0;
        std::unique_ptr<INetworkError> error(socket->Read(buffer, sizeof(buffer), count));
        if (error)
            return std::string();
        raw.append(buffer, count);
        if (headEnd == std::string::npos && (headEnd = raw.find("\r\n\r\n")) != std::string::npos)
        {
            std::string head = raw.substr(0, headEnd);
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const size_t length = head.find("\r\ncontent-length:");
            total = headEnd + 4 + (length == std::string::npos ? 0 : std::stoul(head.substr(length + 17)));
        }
    }
    return raw;
}

// The body of a raw request.
inline std::string RawRequestBody(const std::string& request)
{
    const size_t headEnd = request.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
}

// The value of a header of a raw request, its name given as sent; empty
// when there is none.
inline std::string RawRequestHeader(const std::string& request, const std::string& name)
{
    const size_t start = request.find("\r\n" + name + ":");
    if (start == std::string::npos)
        return std::string();
    const size_t value = start + name.size() + 3;
    return request.substr(value, request.find("\r\n", value) - value);
}
