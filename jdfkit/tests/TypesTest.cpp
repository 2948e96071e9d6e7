/*
 * Checks that the library's date, integer range and number tuple types read text, hold the right
 * values and write the text back. Tests build their own objects, and the one state they touch
 * outside themselves is the process's TZ variable. Tests whose expected offset depends on the
 * local zone therefore create a CTimeZone before their first date and keep it alive while they
 * compare. Texts that must be refused run in loops that print the offending text on failure.
 */
#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace JDF;

namespace
{
// Runs the test body in a time zone of its own and restores the previous one.
class CTimeZone
{
public:
    explicit CTimeZone(const char* zone)
    {
        // Copied into a string at once, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CTimeZone()
    {
        if (m_previous.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_previous.c_str(), 1);
        tzset();
    }

private:
    std::string m_previous;
};
} // namespace

TEST(TypesTest, DatesReadAndWriteISOWithTheirOffset)
{
    // The three texts name one instant: 10:30 at +01:00 and 04:00 at -05:30 are both 09:30 UTC.
    // Writing keeps the offset that was read, turns Z into +00:00 and drops the fraction of a
    // second.
    const struct
    {
        const wchar_t* text;
        time_t seconds;
        const wchar_t* written;
    } cases[] = {
        {L"2026-12-14T09:30:00Z", 1797240600, L"2026-12-14T09:30:00+00:00"},
        {L"2026-12-14T10:30:00+01:00", 1797240600, L"2026-12-14T10:30:00+01:00"},
        {L"2026-12-14T04:00:00.250-05:30", 1797240600, L"2026-12-14T04:00:00-05:30"},
    };
    for (const auto& c : cases)
    {
        const JDFDate date{WString(c.text)};
        EXPECT_EQ(date.GetSecondsSinceEpoch(), c.seconds) << WString(c.text).GetUTF8String();
        EXPECT_EQ(date.DateTimeISO(), c.written);
    }
    EXPECT_EQ(JDFDate(WString(L"2026-12-14T10:30:00+01:00")).DateISO(), L"2026-12-14");
    EXPECT_EQ(JDFDate(WString(L"2026-12-14T10:30:00+01:00")).TimeISO(), L"10:30:00");
    for (const wchar_t* bad : {L"", L"2026-12-14", L"2026-12-14T09:30:00+1", L"yesterday", L"2026-12-14T09:30:00Zulu"})
        EXPECT_THROW(JDFDate{WString(bad)}, JDFException) << WString(bad).GetUTF8String();
    const JDFDate now;
    EXPECT_EQ(JDFDate(now.DateTimeISO()).GetSecondsSinceEpoch(), now.GetSecondsSinceEpoch());
}

TEST(TypesTest, IntegerRangeListsParseAndPrint)
{
    // Outer and doubled spaces vanish in the printed form. The count is of numbers, not ranges: 0,
    // then 2, 3, 4, then 9 make 5.
    const JDFIntegerRangeList list(WString(L" 0 2~4  9 "));
    EXPECT_EQ(list.GetString(), L"0 2~4 9");
    EXPECT_EQ(list.NumberOfElements(), 5);
    EXPECT_TRUE(list.InRange(3));
    EXPECT_FALSE(list.InRange(5));
    EXPECT_EQ(JDFIntegerRangeList(7).GetString(), L"7");
    EXPECT_EQ(JDFIntegerRangeList(WString(L"-2147483648~2147483647")).GetString(), L"-2147483648~2147483647");
    // The large values lie outside a 32-bit int, some outside 64 bits too. They must be refused
    // rather than wrapped: 4294967296 cut to 32 bits would pass as 0.
    for (const wchar_t* bad : {L"1~", L"a", L"1 2x", L"~3", L"4294967296", L"0~4294967297", L"2147483648~1",
                               L"1~-2147483649", L"9223372036854775808", L"0~-9223372036854775809"})
        EXPECT_THROW(JDFIntegerRangeList{WString(bad)}, JDFException) << WString(bad).GetUTF8String();
}

TEST(TypesTest, MyDateFromZeroSecondsIsNotSetAndComparesBySeconds)
{
    EXPECT_EQ(MyDate().GetSecondsSince1970(), 0);
    EXPECT_EQ(MyDate(), MyDate(0));
    const MyDate early(1000);
    const MyDate late(2000);
    EXPECT_TRUE(early < late && early <= late && late > early && late >= early && early != late);
    EXPECT_FALSE(early == late);
    MyDate copy = late;
    EXPECT_EQ(copy, late);
    copy = early;
    EXPECT_EQ(copy.GetSecondsSince1970(), 1000);
}

TEST(TypesTest, MyDateRoundTripsBetweenLocalPartsAndSeconds)
{
    const struct
    {
        const char* zone;
        int year, month, day, hour, minute, second;
        const wchar_t* written;
    } cases[] = {
        {"UTC", 2011, 3, 4, 10, 20, 30, L"2011-03-04T10:20:30+00:00"},
        {"Europe/Berlin", 2011, 3, 4, 10, 20, 30, L"2011-03-04T10:20:30+01:00"},
        {"Europe/Berlin", 2011, 7, 4, 10, 20, 30, L"2011-07-04T10:20:30+02:00"},
        {"America/New_York", 2010, 12, 31, 23, 59, 59, L"2010-12-31T23:59:59-05:00"},
        {"America/New_York", 2024, 2, 29, 0, 0, 0, L"2024-02-29T00:00:00-05:00"},
    };
    for (const auto& c : cases)
    {
        // Must precede the dates, since the parts are taken as local time. The Berlin rows show
        // the offset following the season: +01:00 in March, +02:00 in July.
        const CTimeZone zone(c.zone);
        const MyDate fromParts(c.year, c.month, c.day, c.hour, c.minute, c.second);
        const MyDate fromSeconds(fromParts.GetSecondsSince1970());
        EXPECT_EQ(fromSeconds, fromParts) << c.zone;
        EXPECT_EQ(fromSeconds.DateTimeISO(), c.written) << c.zone;
        EXPECT_EQ(JDFDate(fromParts.DateTimeISO()).GetSecondsSinceEpoch(), fromParts.GetSecondsSince1970());
    }
    const CTimeZone zone("Europe/Berlin");
    // 90 seconds after 4 March 2011 10:20:30 local.
    EXPECT_EQ(MyDate(MyDate(2011, 3, 4, 10, 20, 30).GetSecondsSince1970() + 90), MyDate(2011, 3, 4, 10, 22, 0));
    // 10:20:30 in Berlin is 09:20:30 UTC in March, which pins the absolute value that a mere round
    // trip would not.
    EXPECT_EQ(MyDate(2011, 3, 4, 10, 20, 30).GetSecondsSince1970(), 1299230430);
}

TEST(TypesTest, JDFDateSetDateAndSetTimeReplaceOnlyTheirHalf)
{
    const CTimeZone zone("Europe/Berlin");
    JDFDate date(WString(L"2026-12-14T10:30:15"));
    // The clock time stays 10:30:15 while the offset is worked out for the new day, so a December
    // date moved to May is written with +02:00.
    date.SetDate(2010, 5, 12);
    EXPECT_EQ(date.DateTimeISO(), L"2010-05-12T10:30:15+02:00");
    date.SetTime(14, 30, 0);
    EXPECT_EQ(date.DateTimeISO(), L"2010-05-12T14:30:00+02:00");
    EXPECT_EQ(date.GetSecondsSinceEpoch(), MyDate(2010, 5, 12, 14, 30, 0).GetSecondsSince1970());
    // Month 13 of 2010 rolls over into January 2011 instead of being refused.
    date.SetDate(2010, 13, 1);
    EXPECT_EQ(date.DateISO(), L"2011-01-01");
}

TEST(TypesTest, NegativeRangeEndsCountBackFromTheDefault)
{
    JDFIntegerRangeList list(WString(L"0~-1 -3 2"));
    EXPECT_EQ(list.GetRange(0), std::make_pair(0, -1));
    // With 9 as the last index, -1 stands for 9 and -3 for 7. The list then counts 10 + 1 + 1 = 12
    // numbers, yet GetString still prints the ends as they were written.
    list.SetDef(9);
    EXPECT_EQ(list.GetRange(0), std::make_pair(0, 9));
    EXPECT_EQ(list.GetRange(1), std::make_pair(7, 7));
    EXPECT_EQ(list.NumberOfElements(), 12);
    EXPECT_TRUE(list.InRange(8));
    EXPECT_EQ(list.GetString(), L"0~-1 -3 2");
    EXPECT_THROW(list.GetRange(3), JDFException);
}

TEST(TypesTest, XYPairsAndShapesReadExactlyTheirNumbers)
{
    EXPECT_EQ(JDFXYPair(WString(L" 595.28  841.89 ")).GetString(), L"595.28 841.89");
    EXPECT_EQ(JDFXYPair::Read(L" 600  1200.5 "), JDFXYPair(600, 1200.5));
    EXPECT_EQ(JDFXYPair(2, 1).GetString(), L"2 1");
    const JDFShape shape(WString(L"210 297 0.5"));
    EXPECT_DOUBLE_EQ(shape.GetY(), 297);
    EXPECT_EQ(shape.GetString(), L"210 297 0.5");
    // Too few or too many numbers, trailing letters, nan, a value too large for a double and a
    // decimal comma are all refused. The constructor throws, while Read reports the same texts by
    // a result that tests false.
    for (const wchar_t* bad : {L"", L"1", L"1 2 3", L"1 x", L"high", L"nan 1", L"1e999 2", L"1,5 2"})
    {
        EXPECT_THROW(JDFXYPair{WString(bad)}, JDFException) << WString(bad).GetUTF8String();
        EXPECT_FALSE(JDFXYPair::Read(bad)) << WString(bad).GetUTF8String();
    }
    for (const wchar_t* bad : {L"1 2", L"1 2 3 4", L"a b c"})
        EXPECT_THROW(JDFShape{WString(bad)}, JDFException) << WString(bad).GetUTF8String();
}
