#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The bytes of a stream as the tests write them out.
using Bytes = std::vector<unsigned char>;

inline Bytes Of(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
