#pragma once

#include "jdf/WString.h"

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace JDF
{

// A point in time with the UTC offset it is shown in (ISO 8601 text).
class JDFDate
{
public:
    // Now, in local time.
    JDFDate();
    // The given time, in local time.
    explicit JDFDate(time_t secondsSinceEpoch);
    // "YYYY-MM-DDThh:mm:ss" with optional fraction and "Z" or "+hh:mm";
    // without an offset the time is local. Throws a JDFException otherwise.
    explicit JDFDate(const WString& iso);

    // Replace the local date or the local time of day, keeping the other.
    void SetDate(int year, int month, int day);
    void SetTime(int hour, int minute, int second);

    WString DateTimeISO() const;
    WString DateISO() const;
    WString TimeISO() const;
    time_t GetSecondsSinceEpoch() const { return m_seconds; }
    int GetOffsetSeconds() const { return m_offsetSeconds; }

private:
    time_t m_seconds = 0;
    int m_offsetSeconds = 0;
};

// A point in time as event records carry it: 0 seconds since 1970 means
// "not set". Built from seconds or from local date and time parts; compared
// by seconds.
class MyDate
{
public:
    explicit MyDate(time_t secondsSince1970 = 0) : m_seconds(secondsSince1970) {}
    MyDate(int year, int month, int day, int hour, int minute, int second);

    time_t GetSecondsSince1970() const { return m_seconds; }
    // "YYYY-MM-DDThh:mm:ss+hh:mm" in local time.
    WString DateTimeISO() const;

    bool operator==(const MyDate& other) const { return m_seconds == other.m_seconds; }
    bool operator!=(const MyDate& other) const { return m_seconds != other.m_seconds; }
    bool operator<(const MyDate& other) const { return m_seconds < other.m_seconds; }
    bool operator<=(const MyDate& other) const { return m_seconds <= other.m_seconds; }
    bool operator>(const MyDate& other) const { return m_seconds > other.m_seconds; }
    bool operator>=(const MyDate& other) const { return m_seconds >= other.m_seconds; }

private:
    time_t m_seconds;
};

// A number as the library writes it: the shortest general form with up to
// 15 significant digits ("8" for 8.0, "0.25", "1e+20").
WString RealText(double value);

// Two numbers, written "X Y" (a size, a position, a count across and down).
class JDFXYPair
{
public:
    JDFXYPair() = default;
    JDFXYPair(double x, double y) : m_x(x), m_y(y) {}
    // Throws a JDFException on text that is not two numbers.
    explicit JDFXYPair(const WString& text);
    // The pair the text holds; none when it is not two numbers.
    static std::optional<JDFXYPair> Read(const WString& text);

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    WString GetString() const;
    bool operator==(const JDFXYPair& other) const { return m_x == other.m_x && m_y == other.m_y; }

private:
    double m_x = 0;
    double m_y = 0;
};

// Three numbers, written "X Y Z" (width, height and depth).
class JDFShape
{
public:
    JDFShape() = default;
    JDFShape(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
    // Throws a JDFException on text that is not three numbers.
    explicit JDFShape(const WString& text);

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetZ() const { return m_z; }
    WString GetString() const;

private:
    double m_x = 0;
    double m_y = 0;
    double m_z = 0;
};

// A length of time in whole seconds, written as an ISO 8601 duration
// ("PT1M30S", "P1DT2H", "PT0S").
class JDFDuration
{
public:
    explicit JDFDuration(long long seconds = 0) : m_seconds(seconds) {}

    long long GetDuration() const { return m_seconds; }
    // A negative length is written with a leading "-".
    WString DurationISO() const;

private:
    long long m_seconds;
};

// A list of integers and ranges, written "1 3~5 8".
class JDFIntegerRangeList
{
public:
    JDFIntegerRangeList() = default;
    explicit JDFIntegerRangeList(int value) { Append(value, value); }
    // Throws a JDFException on text that is not such a list.
    explicit JDFIntegerRangeList(const WString& text);

    void Append(int value) { Append(value, value); }
    void Append(int from, int to);
    bool InRange(int value) const;
    // The number of integers the ranges hold.
    int NumberOfElements() const;
    WString GetString() const;

    // Negative ends count from the default: -1 is the default itself, -2
    // the one before it. Without a default they stay as written.
    void SetDef(int def) { m_def = def; m_hasDef = true; }
    int GetDef() const { return m_def; }
    bool HasDef() const { return m_hasDef; }
    int NumRanges() const { return static_cast<int>(m_ranges.size()); }
    // The ends of range number index, resolved against the default.
    std::pair<int, int> GetRange(int index) const;
    // Every range in order as written, resolved against the default.
    std::vector<std::pair<int, int>> GetRanges() const;

private:
    int Resolved(int value) const;

    std::vector<std::pair<int, int>> m_ranges;
    int m_def = 0;
    bool m_hasDef = false;
};

} // namespace JDF
