#pragma once

// An SQL text with "?" placeholders and the values bound to them, and the
// rows a statement returned.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CSqlValue
{
public:
    enum Kind { SV_NULL, SV_INT, SV_INT64, SV_DOUBLE, SV_TEXT, SV_DATETIME };

    static CSqlValue Null() { return CSqlValue(SV_NULL, std::monostate()); }
    static CSqlValue Int(int32_t value) { return CSqlValue(SV_INT, value); }
    static CSqlValue Int64(int64_t value) { return CSqlValue(SV_INT64, value); }
    static CSqlValue Double(double value) { return CSqlValue(SV_DOUBLE, value); }
    // UTF-8 text.
    static CSqlValue Text(std::string value) { return CSqlValue(SV_TEXT, std::move(value)); }
    // "YYYY-MM-DD HH:MM:SS".
    static CSqlValue DateTime(std::string value) { return CSqlValue(SV_DATETIME, std::move(value)); }

    Kind GetKind() const { return m_kind; }
    int32_t GetInt() const { return std::get<int32_t>(m_value); }
    int64_t GetInt64() const { return std::get<int64_t>(m_value); }
    double GetDouble() const { return std::get<double>(m_value); }
    const std::string& GetText() const { return std::get<std::string>(m_value); }

    // For traces: the value, a long text cut short.
    std::string Describe() const;

private:
    using Value = std::variant<std::monostate, int32_t, int64_t, double, std::string>;
    CSqlValue(Kind kind, Value value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    Value m_value;
};

class CSqlStatement
{
public:
    CSqlStatement() = default;
    explicit CSqlStatement(std::string text) : m_text(std::move(text)) {}

    // Appends text to the statement.
    CSqlStatement& operator<<(const std::string& text)
    {
        m_text += text;
        return *this;
    }
    // Appends a placeholder bound to value; a secret value never shows in
    // Describe().
    CSqlStatement& Bind(CSqlValue value, bool secret = false);

    const std::string& GetText() const { return m_text; }
    const std::vector<CSqlValue>& GetValues() const { return m_values; }

    // Records a table (by number) the statement names.
    void Names(int table) { m_tables.push_back(table); }
    const std::vector<int>& GetTables() const { return m_tables; }
    // True for a SELECT, which changes no table.
    bool IsRead() const;

    // The text and the bound values, secrets as "***", for the SQL trace.
    std::string Describe() const;

private:
    std::string m_text;
    std::vector<CSqlValue> m_values;
    std::vector<bool> m_secret;
    std::vector<int> m_tables;
};

// What a statement returned, read out completely: column names and types
// (sql::DataType numbers) and every value as text, nullopt for NULL.
struct CSqlRows
{
    struct Column
    {
        std::string name;
        int type;
    };
    bool hasResultSet = false;
    // Rows a statement without a result set changed.
    uint64_t updateCount = 0;
    std::vector<Column> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
};
