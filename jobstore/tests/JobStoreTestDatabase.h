#pragma once

// Tests against the private MariaDB of the test run: every test starts
// from empty tables and id counters at 0.

#include "DatabaseConnection.h"
#include "DatabaseSettings.h"
#include "LogCapture.h"
#include "MysqlDatabaseInterface.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline SDatabaseSettings TestDatabaseSettings(bool gapFilling = false)
{
    SDatabaseSettings settings;
    settings.host = TestDatabase::Host();
    settings.user = TestDatabase::User();
    settings.password = TestDatabase::Password();
    settings.gapFilling = gapFilling;
    return settings;
}

class JobStoreDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(0, TestDatabase::Port()) << "the mariadb fixture did not run";
        ASSERT_TRUE(TestDatabase::ResetTables());
        m_connection = std::make_unique<CDatabaseConnection>(TestDatabase::Host(), TestDatabase::User(),
                                                             TestDatabase::Password());
        m_interface = std::make_unique<CMysqlDatabaseInterface>(TestDatabaseSettings(), *m_connection);
    }

    // Runs a statement without values; true when it ran.
    bool Sql(const std::string& text, CSqlRows* rows = nullptr)
    {
        return m_connection->ExecuteSqlQuery(CSqlStatement(text), rows);
    }

    // The single value a SELECT returns; "NULL" for NULL, "" for no row.
    std::string Value(const std::string& select)
    {
        CSqlRows rows;
        if (!Sql(select, &rows) || rows.rows.empty())
            return "";
        const auto& value = rows.rows.front().front();
        return value ? *value : "NULL";
    }

    // The columns the SQL trace shows written into the table, in order: by
    // updates, and by inserts of a row with columns (its key left out).
    static std::vector<std::string> WrittenColumns(const CLogCapture& log, const std::string& table)
    {
        const std::wstring name(table.begin(), table.end());
        const std::wstring update = L"UPDATE `" + name + L"` SET `";
        const std::wstring insert = L"INSERT INTO `" + name + L"` (`";
        std::vector<std::string> columns;
        const auto add = [&columns](const std::wstring& column) { columns.emplace_back(column.begin(), column.end()); };
        for (const std::wstring& line : log.Messages())
        {
            if (line.compare(0, update.size(), update) == 0)
                add(line.substr(update.size(), line.find(L'`', update.size()) - update.size()));
            if (line.compare(0, insert.size(), insert) != 0)
                continue;
            const size_t end = line.find(L"`)");
            for (size_t at = line.find(L"`, `", insert.size()); at < end; at = line.find(L"`, `", at + 1))
                add(line.substr(at + 4, line.find(L'`', at + 4) - at - 4));
        }
        return columns;
    }

    std::unique_ptr<CDatabaseConnection> m_connection;
    std::unique_ptr<CMysqlDatabaseInterface> m_interface;
};
