/*
 * Converts a point in time between integer fields and the date and time text used in SQL. Fraction
 * and time zone count in comparisons but are not written to the text, so a stamp carrying either
 * does not compare equal after a round trip.
 */
#include "TimeStamp.h"

#include <cstdio>

TimeStamp::TimeStamp(int32_t value)
    : m_year(value), m_month(value), m_day(value), m_hour(value), m_minute(value), m_second(value), m_fraction(value),
      m_timeZone(value)
{
}

TimeStamp::TimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
    : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second), m_fraction(0),
      m_timeZone(0)
{
}

bool TimeStamp::operator==(const TimeStamp& other) const
{
    return m_year == other.m_year && m_month == other.m_month && m_day == other.m_day && m_hour == other.m_hour &&
           m_minute == other.m_minute && m_second == other.m_second && m_fraction == other.m_fraction &&
           m_timeZone == other.m_timeZone;
}

std::string TimeStamp::ToSqlText() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute,
                  m_second);
    return text;
}

// Needs all six numbers, followed by the end of the text or a dot: "2026-12-01 01:02:03.5" gives
// 2026, 12, 1, 1, 2, 3 and drops the fraction. Otherwise the stamp becomes all zero.
bool TimeStamp::FromSqlText(const std::string& text, TimeStamp& stamp)
{
    int fields[6] = {};
    int length = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4], &fields[5], &length) != 6 ||
        (text[length] != '\0' && text[length] != '.'))
    {
        stamp = TimeStamp(0);
        return false;
    }
    stamp = TimeStamp(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    return true;
}
