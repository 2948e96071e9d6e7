/*
 * Converts between text and the value types for dates, durations and integer range lists. A date
 * is kept as seconds since the epoch plus the zone offset it is shown at, so comparing moments
 * needs only the seconds while the ISO text is built by shifting them. Date parts passed as
 * numbers are read in the local zone of the process. Range lists keep their numbers as written,
 * and negative ones are resolved against m_def only when they are read.
 */
#include "jdf/JDFTypes.h"

#include "jdf/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

namespace JDF
{

namespace
{

std::tm LocalParts(time_t seconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

int LocalOffset(time_t seconds)
{
    return static_cast<int>(LocalParts(seconds).tm_gmtoff);
}

// The seconds of a local date and time; out-of-range parts carry over
// (month 13 is January of the next year) and daylight saving time is
// looked up.
time_t LocalSeconds(std::tm parts)
{
    // With -1 mktime works out daylight saving itself; the zero left by LocalPartsOf would claim
    // standard time and move summer times by an hour.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

std::tm LocalPartsOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return parts;
}

// The broken-down time of seconds as shown at the offset.
std::tm AtOffset(time_t seconds, int offset)
{
    // Shifting the seconds first lets gmtime_r, which knows only UTC, yield the clock time of any
    // offset: 36000 at +7200 is shown as 12:00.
    const time_t shifted = seconds + offset;
    std::tm shown{};
    gmtime_r(&shifted, &shown);
    return shown;
}

WString Format(const char* format, const std::tm& time)
{
    // The result must fit in 63 characters plus the terminator, since strftime leaves the buffer
    // unspecified otherwise. The longest format used here needs 19 with a four-digit year.
    char text[64];
    std::strftime(text, sizeof text, format, &time);
    return WString(text);
}

} // namespace

JDFDate::JDFDate() : JDFDate(std::time(nullptr))
{
}

// The offset is looked up for this very moment, so a winter and a summer date can carry different
// offsets in the same zone.
JDFDate::JDFDate(time_t secondsSinceEpoch) : m_seconds(secondsSinceEpoch), m_offsetSeconds(LocalOffset(secondsSinceEpoch))
{
}

JDFDate::JDFDate(const WString& iso)
{
    const std::string text = iso.GetUTF8String();
    std::tm parts{};
    int consumed = 0;
    // The check for 19 consumed characters demands full-width fields: 2024-3-05T10:00:00 yields
    // six numbers too, but stops after 18 and is rejected.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6
        || consumed != 19)
        throw JDFException(L"Invalid ISO date: " + iso);
    const char* rest = text.c_str() + consumed;
    if (*rest == '.')
    {
        // Fractions of a second are skipped, as m_seconds holds whole seconds.
        ++rest;
        while (*rest >= '0' && *rest <= '9')
            ++rest;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    int offsetHours = 0;
    int offsetMinutes = 0;
    // Text without a zone is taken as local time. With a zone, the written offset is kept, so
    // DateTimeISO shows the date again at that offset.
    if (*rest == '\0')
    {
        m_seconds = LocalSeconds(parts);
        m_offsetSeconds = LocalOffset(m_seconds);
        return;
    }
    if (std::strcmp(rest, "Z") == 0)
        m_offsetSeconds = 0;
    else if ((rest[0] == '+' || rest[0] == '-') && std::sscanf(rest + 1, "%2d:%2d", &offsetHours, &offsetMinutes) == 2
             && std::strlen(rest) == 6)
        m_offsetSeconds = (rest[0] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    else
        throw JDFException(L"Invalid ISO date: " + iso);
    // timegm reads the parts as if they were UTC, so the offset has to come off: 12:00 at +02:00
    // is 43200 - 7200 = 36000, or 10:00 UTC.
    m_seconds = timegm(&parts) - m_offsetSeconds;
}

// Keeps the local clock time and replaces the day. The offset is looked up again because the new
// day may fall on the other side of a daylight saving change.
void JDFDate::SetDate(int year, int month, int day)
{
    const std::tm now = LocalParts(m_seconds);
    m_seconds = LocalSeconds(LocalPartsOf(year, month, day, now.tm_hour, now.tm_min, now.tm_sec));
    m_offsetSeconds = LocalOffset(m_seconds);
}

void JDFDate::SetTime(int hour, int minute, int second)
{
    const std::tm now = LocalParts(m_seconds);
    m_seconds = LocalSeconds(LocalPartsOf(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, hour, minute, second));
    m_offsetSeconds = LocalOffset(m_seconds);
}

WString JDFDate::DateTimeISO() const
{
    // Every message made within a second shows the same text: each thread
    // keeps the last one it wrote.
    thread_local struct
    {
        time_t m_seconds = 0;
        int m_offsetSeconds = 0;
        WString m_text;
    } written;
    // An empty text marks a cache not yet filled; without that test the epoch at offset 0 would
    // match the initial zeros and return nothing.
    if (!written.m_text.empty() && written.m_seconds == m_seconds && written.m_offsetSeconds == m_offsetSeconds)
        return written.m_text;
    // The sign is written separately, so the hours and minutes are taken from the absolute value:
    // -19800 becomes -05:30.
    const int offset = m_offsetSeconds < 0 ? -m_offsetSeconds : m_offsetSeconds;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", m_offsetSeconds < 0 ? '-' : '+', offset / 3600,
                  (offset % 3600) / 60);
    written.m_text = Format("%Y-%m-%dT%H:%M:%S", AtOffset(m_seconds, m_offsetSeconds)) + WString(zone);
    written.m_seconds = m_seconds;
    written.m_offsetSeconds = m_offsetSeconds;
    return written.m_text;
}

WString JDFDate::DateISO() const
{
    return Format("%Y-%m-%d", AtOffset(m_seconds, m_offsetSeconds));
}

WString JDFDate::TimeISO() const
{
    return Format("%H:%M:%S", AtOffset(m_seconds, m_offsetSeconds));
}

MyDate::MyDate(int year, int month, int day, int hour, int minute, int second)
    : m_seconds(LocalSeconds(LocalPartsOf(year, month, day, hour, minute, second)))
{
}

WString MyDate::DateTimeISO() const
{
    return JDFDate(m_seconds).DateTimeISO();
}

WString JDFDuration::DurationISO() const
{
    // Negating in unsigned arithmetic also works for the smallest signed value, whose positive
    // counterpart does not fit the signed type.
    const unsigned long long total =
        m_seconds < 0 ? 0ULL - static_cast<unsigned long long>(m_seconds) : static_cast<unsigned long long>(m_seconds);
    const unsigned long long days = total / 86400;
    const unsigned long long hours = total % 86400 / 3600;
    const unsigned long long minutes = total % 3600 / 60;
    const unsigned long long seconds = total % 60;
    std::wstring text = m_seconds < 0 ? L"-P" : L"P";
    if (days != 0)
        text += std::to_wstring(days) + L"D";
    // The time part is left out for whole days, so 86400 gives P1D, while zero still needs one
    // field and gives PT0S. 90061 gives P1DT1H1M1S.
    if (total % 86400 != 0 || total == 0)
    {
        text += L"T";
        if (hours != 0)
            text += std::to_wstring(hours) + L"H";
        if (minutes != 0)
            text += std::to_wstring(minutes) + L"M";
        if (seconds != 0 || total == 0)
            text += std::to_wstring(seconds) + L"S";
    }
    return WString(text);
}

JDFIntegerRangeList::JDFIntegerRangeList(const WString& text)
{
    // A number an int cannot hold is as invalid as no number: cut, it
    // would name another page.
    auto fits = [](long value) { return errno != ERANGE && value >= INT_MIN && value <= INT_MAX; };
    std::istringstream words(text.GetUTF8String());
    std::string word;
    while (words >> word)
    {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // make a good number fail.
        errno = 0;
        const long from = std::strtol(word.c_str(), &end, 10);
        bool valid = end != word.c_str() && fits(from);
        long to = from;
        // A tilde must touch both numbers, since words are split at white space: 1 ~ 3 fails at
        // the lone tilde.
        if (valid && *end == '~')
        {
            const char* second = end + 1;
            errno = 0;
            to = std::strtol(second, &end, 10);
            valid = end != second && fits(to);
        }
        if (!valid || *end != '\0')
            throw JDFException(L"Invalid integer range list: " + text);
        Append(static_cast<int>(from), static_cast<int>(to));
    }
}

void JDFIntegerRangeList::Append(int from, int to)
{
    m_ranges.emplace_back(from, to);
}

int JDFIntegerRangeList::Resolved(int value) const
{
    // Negative values count back from m_def, with -1 meaning m_def itself: for m_def 9, -2 gives
    // 8. The sum is done in long long so that the intermediate step cannot overflow an int.
    return (m_hasDef && value < 0) ? static_cast<int>(static_cast<long long>(m_def) + value + 1) : value;
}

std::pair<int, int> JDFIntegerRangeList::GetRange(int index) const
{
    if (index < 0 || index >= NumRanges())
        throw JDFException(L"Range index out of bounds: " + std::to_wstring(index));
    return {Resolved(m_ranges[index].first), Resolved(m_ranges[index].second)};
}

bool JDFIntegerRangeList::InRange(int value) const
{
    for (int i = 0; i < NumRanges(); ++i)
    {
        const auto range = GetRange(i);
        // Ranges may run backwards, so 5~2 contains 3 just as 2~5 does.
        if (value >= std::min(range.first, range.second) && value <= std::max(range.first, range.second))
            return true;
    }
    return false;
}

int JDFIntegerRangeList::NumberOfElements() const
{
    long long count = 0;
    for (int i = 0; i < NumRanges(); ++i)
    {
        const auto range = GetRange(i);
        // Both ends count, so 2~5 has 4 elements. Overlapping ranges are counted once for each
        // range, and the total is capped at the int limit on return.
        count += std::llabs(static_cast<long long>(range.second) - range.first) + 1;
    }
    return static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
}

std::vector<std::pair<int, int>> JDFIntegerRangeList::GetRanges() const
{
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < NumRanges(); ++i)
        ranges.push_back(GetRange(i));
    return ranges;
}

WString JDFIntegerRangeList::GetString() const
{
    std::wstring text;
    for (const auto& range : m_ranges)
    {
        if (!text.empty())
            text += L' ';
        // The stored numbers are written, not the resolved ones, so 0~-1 keeps its meaning when
        // m_def changes.
        text += std::to_wstring(range.first);
        if (range.second != range.first)
            text += L'~' + std::to_wstring(range.second);
    }
    return WString(text);
}

} // namespace JDF
