#pragma once

#include <cstdint>
#include <string>

// Date and time of a row record. The zero stamp (every field 0) means
// "not set".
class TimeStamp
{
public:
    explicit TimeStamp(int32_t value = 0);
    TimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

    bool operator==(const TimeStamp& other) const;
    bool operator!=(const TimeStamp& other) const { return !(*this == other); }

    bool IsZero() const { return *this == TimeStamp(0); }

    // "YYYY-MM-DD HH:MM:SS", the form of a DATETIME column.
    std::string ToSqlText() const;
    // Reads "YYYY-MM-DD HH:MM:SS" (a fraction after the seconds is ignored);
    // false and the zero stamp for any other text.
    static bool FromSqlText(const std::string& text, TimeStamp& stamp);

    int32_t m_year;
    int32_t m_month;
    int32_t m_day;
    int32_t m_hour;
    int32_t m_minute;
    int32_t m_second;
    int64_t m_fraction; // nanoseconds, not stored
    int32_t m_timeZone; // not stored
};
