#include "ElementIDs.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace JDF
{

WString NewElementID(const wchar_t* prefix)
{
    static std::atomic<unsigned long> counter{0};
    const unsigned long number = ++counter;

    const time_t now = time(nullptr);
    struct tm utc = {};
    gmtime_r(&now, &utc);
    wchar_t text[64];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls_%02d%02d%02d%02d%02d%02d_%04lu", prefix,
                  utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, number);
    return WString(text);
}

} // namespace JDF
