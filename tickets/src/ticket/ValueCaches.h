#pragma once

// Caches that keep one copy of every distinct value they were given; the
// address of a copy stays valid until the cache is cleared or destroyed.

#include "ticket/TicketTypes.h"

#include <cstring>
#include <set>
#include <string>

// Owns a copy of a byte string and hands out a view of it.
class BIN_STRING_BUFFER
{
public:
    explicit BIN_STRING_BUFFER(const BIN_STRING& source)
    {
        if (source.valid())
        {
            buf.assign(reinterpret_cast<const char*>(source.adr), source.size);
            bs.assign(buf);
        }
    }
    BIN_STRING_BUFFER(const BIN_STRING_BUFFER& other) : buf(other.buf)
    {
        if (other.bs.adr != nullptr)
            bs.assign(buf);
    }
    BIN_STRING_BUFFER& operator=(const BIN_STRING_BUFFER&) = delete;

    const BIN_STRING& BinString() const { return bs; }
    const std::string& Buffer() const { return buf; }
    bool operator<(const BIN_STRING_BUFFER& other) const { return buf < other.buf; }

private:
    std::string buf;
    BIN_STRING bs;
};

class STRINGCACHE
{
public:
    // Points p at the cached copy of its characters; a null p stays null.
    const char* operator()(const char*& p)
    {
        p = (*this)[p];
        return p;
    }
    // The cached copy of p's characters, added when new; null for null.
    const char* operator[](const char* p)
    {
        if (p == nullptr)
            return nullptr;
        return s.insert(std::string(p)).first->c_str();
    }
    void clear() { s.clear(); }

private:
    std::set<std::string> s;
};

// Orders values for caching; doubles by their bits, so that -0.0 and 0.0
// stay apart.
template <typename T>
struct VALCACHE_LESS
{
    bool operator()(const T& a, const T& b) const { return a < b; }
};

template <>
struct VALCACHE_LESS<double>
{
    bool operator()(double a, double b) const
    {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, &a, sizeof(x));
        std::memcpy(&y, &b, sizeof(y));
        return x < y;
    }
};

template <typename T>
class VALCACHE
{
public:
    const T* operator()(const T*& p)
    {
        if (p != nullptr)
            p = &*values.insert(*p).first;
        return p;
    }
    void clear() { values.clear(); }

private:
    std::set<T, VALCACHE_LESS<T>> values;
};

class BIN_STRING_CACHE
{
public:
    const BIN_STRING* operator()(const BIN_STRING*& p)
    {
        if (p != nullptr)
            p = &buffers.insert(BIN_STRING_BUFFER(*p)).first->BinString();
        return p;
    }
    void clear() { buffers.clear(); }

private:
    std::set<BIN_STRING_BUFFER> buffers;
};
