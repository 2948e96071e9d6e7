#include "jdf/JDF.h"

#include <gtest/gtest.h>

using namespace JDF;

TEST(TypesTest, DatesReadAndWriteISOWithTheirOffset)
{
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
    const JDFIntegerRangeList list(WString(L" 0 2~4  9 "));
    EXPECT_EQ(list.GetString(), L"0 2~4 9");
    EXPECT_EQ(list.NumberOfElements(), 5);
    EXPECT_TRUE(list.InRange(3));
    EXPECT_FALSE(list.InRange(5));
    EXPECT_EQ(JDFIntegerRangeList(7).GetString(), L"7");
    for (const wchar_t* bad : {L"1~", L"a", L"1 2x", L"~3"})
        EXPECT_THROW(JDFIntegerRangeList{WString(bad)}, JDFException) << WString(bad).GetUTF8String();
}
