#include "QueryDescription.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// A description holding the rows the SQL interface would have added.
void AddRow(dl_MultiValue& query, int id, const wchar_t* name)
{
    dl_MultiValue::Row row;
    row["ID"].InsertTupValue(QV_INT, "ID", &id);
    row["NAME"].InsertTupValue(QV_TEXT, "NAME", name);
    row["WHEN"].InsertTupValue(QV_NONE, "WHEN", nullptr);
    query.AddRow(std::move(row));
}
} // namespace

TEST(TupElement, CopiesTheValueOfEachKind)
{
    const int32_t number = 42;
    const int64_t big = 1LL << 40;
    const double real = 2.5;
    std::wstring text = L"d\u00e9j\u00e0 \U0001F600";
    const TimeStamp stamp(2024, 2, 29, 23, 59, 58);

    TupElement integer, wide, longWide, time, large, floating, none;
    integer.InsertTupValue(QV_INT, "T.A", &number);
    large.InsertTupValue(QV_INT64, "T.B", &big);
    floating.InsertTupValue(QV_DOUBLE, "T.C", &real);
    wide.InsertTupValue(QV_TEXT, "T.D", text.c_str());
    longWide.InsertTupValue(QV_LONG_TEXT, "T.E", text.c_str());
    time.InsertTupValue(QV_TIMESTAMP, "T.F", &stamp);
    none.InsertTupValue(12, "T.G", &number);
    text = L"changed";

    EXPECT_EQ(42, integer.GetInt());
    EXPECT_EQ(big, large.GetInt64());
    EXPECT_DOUBLE_EQ(2.5, floating.GetDouble());
    EXPECT_EQ(L"d\u00e9j\u00e0 \U0001F600", wide.GetText());
    EXPECT_EQ(L"d\u00e9j\u00e0 \U0001F600", longWide.GetText());
    EXPECT_EQ(stamp, time.GetTimeStamp());
    EXPECT_FALSE(none.HasValue());
    EXPECT_EQ("T.D", wide.GetName());
    // A read of another kind gives the fallback.
    EXPECT_EQ(-1, wide.GetInt());
    EXPECT_EQ(L"", integer.GetText());
}

TEST(Condition, KeepsItsOwnCopyOfTheValue)
{
    CondList conditions;
    {
        TupElement value;
        value.InsertTupValue(QV_TEXT, "JDFTICKET.QENTRYID", L"12");
        conditions.push_back(CE_VALUE, &value);
        value.InsertTupValue(QV_TEXT, "JDFTICKET.QENTRYID", L"13");
    }
    conditions.push_back(CE_PUNCTUATION, ")");
    ASSERT_EQ(2u, conditions.size());
    EXPECT_EQ(L"12", conditions.begin()->GetValue().GetText());
    EXPECT_EQ(")", (conditions.begin() + 1)->GetText());
}

TEST(Condition, PushTermAppendsAParenthesisedComparison)
{
    CondList conditions;
    const int32_t state = 3;
    conditions.PushTerm("JDFTICKET.STATE", QV_INT, &state);
    std::vector<int> kinds;
    for (const condition& token : conditions)
        kinds.push_back(token.GetKind());
    EXPECT_EQ((std::vector<int>{CE_PUNCTUATION, CE_COLUMN, CE_OPERATOR, CE_VALUE, CE_PUNCTUATION}), kinds);
    EXPECT_EQ("JDFTICKET.STATE", (conditions.begin() + 1)->GetText());
    EXPECT_EQ(3, (conditions.begin() + 3)->GetValue().GetInt());
    EXPECT_EQ("JDFTICKET.STATE", (conditions.begin() + 3)->GetValue().GetName());
}

TEST(MultiValue, GetRecordAcceptsOnlyIndexesOfRows)
{
    dl_MultiValue query;
    Tuplist row;
    EXPECT_FALSE(query.GetRecord(0, row));
    AddRow(query, 1, L"one");
    AddRow(query, 2, L"two");
    EXPECT_FALSE(query.GetRecord(2, row));
    EXPECT_FALSE(query.GetRecord(-1, row));
    EXPECT_TRUE(row.m_cells.empty());
    ASSERT_TRUE(query.GetRecord(1, row));
    ASSERT_EQ(3u, row.m_cells.size());
    EXPECT_EQ(2, row["T.ID"].GetInt());
    EXPECT_EQ(L"two", row["T.NAME"].GetText());
}

TEST(MultiValue, InsertKeysReplacesEarlierKeys)
{
    dl_MultiValue query;
    query.InsertKeys(2, "JDFTICKET.QENTRYID", "JDFTICKET.JOBPARTID");
    query.InsertKeys(1, "DEVICE.*");
    EXPECT_EQ(std::vector<std::string>{"DEVICE.*"}, query.GetKeys());
    query.InsertTickettype(1, 6);
    EXPECT_EQ(std::vector<int>{6}, query.GetTables());
}

TEST(MultiValue, GetElementFindsTheCellByColumnPart)
{
    dl_MultiValue query;
    AddRow(query, 7, L"seven");
    TupElement element;
    EXPECT_TRUE(query.GetElement(0, "X.NAME", element));
    EXPECT_EQ(L"seven", element.GetText());
    EXPECT_TRUE(query.GetElement(0, "X.MISSING", element));
    EXPECT_EQ(L"seven", element.GetText());
    EXPECT_FALSE(query.GetElement(1, "X.NAME", element));
}

TEST(Tuplist, MissingOrWronglyCasedColumnGivesAnEmptyCellAndATrace)
{
    dl_MultiValue query;
    AddRow(query, 1, L"one");
    Tuplist row;
    ASSERT_TRUE(query.GetRecord(0, row));
    CLogCapture log;
    const TupElement& lower = row["T.name"];
    EXPECT_FALSE(lower.HasValue());
    EXPECT_EQ(QV_NONE, lower.GetType());
    EXPECT_TRUE(log.Contains(L"Tuplist::operator[] return NULL here"));
    EXPECT_FALSE(row["T.WHEN"].HasValue());
}

TEST(TimeStamp, ComparesEveryFieldAndReadsItsSqlText)
{
    EXPECT_TRUE(TimeStamp(0) == TimeStamp(0));
    TimeStamp last(0);
    last.m_timeZone = 1;
    EXPECT_TRUE(last != TimeStamp(0));
    EXPECT_TRUE(TimeStamp(0).IsZero());

    const TimeStamp stamp(2026, 12, 14, 9, 5, 7);
    EXPECT_EQ("2026-12-14 09:05:07", stamp.ToSqlText());
    TimeStamp read;
    EXPECT_TRUE(TimeStamp::FromSqlText("2026-12-14 09:05:07", read));
    EXPECT_EQ(stamp, read);
    EXPECT_TRUE(TimeStamp::FromSqlText("2026-12-14 09:05:07.250", read));
    EXPECT_EQ(stamp, read);
    for (const char* bad : {"", "2026-12-14", "yesterday", "2026-12-14 09:05:07x"})
    {
        EXPECT_FALSE(TimeStamp::FromSqlText(bad, read)) << bad;
        EXPECT_TRUE(read.IsZero()) << bad;
    }
}
