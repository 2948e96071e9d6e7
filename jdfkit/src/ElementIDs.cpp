#include "ElementIDs.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace JDF
{

WString NewElementID(const wchar_t* prefix)
{
    static std::atomic<unsigned long> counter{0};
    const unsigned long number = ++counter;

    const time_t now = time(nullptr);
    struct tm utc = {};
    gmtime_r(&now, &utc);
    // The process id keeps apart the IDs of two runs within one second (a
    // restart), whose counters both start at 1.
    wchar_t text[80];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls_%02d%02d%02d%02d%02d%02d_%ld_%04lu", prefix,
                  utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long>(getpid()), number);
    return WString(text);
}

} // namespace JDF
