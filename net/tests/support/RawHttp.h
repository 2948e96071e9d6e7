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
