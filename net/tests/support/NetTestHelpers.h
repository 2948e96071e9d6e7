#pragma once

#include "NetworkError.h"

#include <string>
#include <zlib.h>

// The code of an operation's result, NET_NO_ERROR for success; takes
// ownership of a raw error.
inline int CodeOf(const NetworkErrorPtr& error)
{
    return error ? error->GetErrorCode() : NET_NO_ERROR;
}

inline int CodeOf(INetworkError* raw)
{
    return CodeOf(NetworkErrorPtr(raw));
}

// Bytes that do not repeat much, so deflate has work to do.
inline std::string MakeBody(size_t size, unsigned int seed = 12345)
{
    std::string body(size, '\0');
    unsigned int state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        body[i] = static_cast<char>('a' + (state >> 16) % 16);
    }
    return body;
}

// text as one zlib stream, as zlib's own one-call interface makes it.
inline std::string Compress(const std::string& text, int level = 6)
{
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::string output(length, '\0');
    compress2(reinterpret_cast<Bytef*>(&output[0]), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), level);
    output.resize(length);
    return output;
}
