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

    // The columns the SQL trace shows written into the table, in order.
    static std::vector<std::string> WrittenColumns(const CLogCapture& log, const std::string& table)
    {
        const std::wstring prefix = L"UPDATE `" + std::wstring(table.begin(), table.end()) + L"` SET `";
        std::vector<std::string> columns;
        for (const std::wstring& line : log.Messages())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                const std::wstring column = line.substr(prefix.size(), line.find(L'`', prefix.size()) - prefix.size());
                columns.emplace_back(column.begin(), column.end());
            }
        }
        return columns;
    }

    std::unique_ptr<CDatabaseConnection> m_connection;
    std::unique_ptr<CMysqlDatabaseInterface> m_interface;
};
