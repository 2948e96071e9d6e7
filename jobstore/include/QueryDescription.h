#pragma once

// A SELECT described as data: the columns, the table, the WHERE clause as
// tokens, and, once the SQL interface has run it, the result rows as typed
// cells.

#include "TimeStamp.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class Logger;

// Value kinds of cells, keys and column values.
enum PARAM_TYPE_QV
{
    QV_INT = 1,        // int32_t
    QV_INT_2 = 2,      // int32_t, as QV_INT
    QV_INT64 = 3,      // int64_t
    QV_DOUBLE = 4,     // double
    QV_INT_5 = 5,      // int32_t
    QV_TEXT = 6,       // wide text
    QV_TEXT_7 = 7,     // wide text, as QV_TEXT
    QV_LONG_TEXT = 8,  // wide text of a long text column
    QV_TIMESTAMP = 9,  // TimeStamp
    QV_NONE = 10       // no value
};

// Kinds of WHERE tokens.
enum COND_ELEMENT
{
    CE_PUNCTUATION = 0, // "(" or ")"
    CE_COLUMN = 1,      // "TABLE.COLUMN" (or CURRENT_TIMESTAMP)
    CE_OPERATOR = 2,    // "=", "AND", "OR", ">=", "IS NOT NULL", ...
    CE_VALUE = 3,       // a TupElement, sent as a bound parameter
    CE_EMPTY = 4
};

// One typed value with its column name: a condition value (qualified name)
// or a result cell (bare column name).
class TupElement
{
public:
    TupElement() = default;

    // Copies the value pointed to as the kind says: int32_t for 1, 2, 5;
    // int64_t for 3; double for 4; a NUL-terminated wide text for 6 to 8;
    // a TimeStamp for 9. Any other kind, or a null pointer, holds no value.
    void InsertTupValue(int kind, const char* name, const void* value);

    int GetType() const { return m_kind; }
    const std::string& GetName() const { return m_name; }
    bool HasValue() const { return !std::holds_alternative<std::monostate>(m_value); }

    // Typed reads; a value of another kind reads as the fallback.
    int32_t GetInt(int32_t fallback = -1) const;
    int64_t GetInt64(int64_t fallback = -1) const;
    double GetDouble(double fallback = 0.0) const;
    std::wstring GetText(const std::wstring& fallback = std::wstring()) const;
    TimeStamp GetTimeStamp() const;

private:
    int m_kind = QV_NONE;
    std::string m_name;
    std::variant<std::monostate, int32_t, int64_t, double, std::wstring, TimeStamp> m_value;
};

// One WHERE token.
class condition
{
public:
    condition() = default;
    // CE_VALUE takes a TupElement*, every other kind a narrow text.
    condition(int kind, const void* value);

    int GetKind() const { return m_kind; }
    const std::string& GetText() const { return m_text; }
    const TupElement& GetValue() const { return m_value; }

private:
    int m_kind = CE_EMPTY;
    std::string m_text;
    TupElement m_value;
};

// The WHERE tokens in order.
class CondList
{
public:
    CondList() = default;
    CondList(const CondList&) = delete;
    CondList& operator=(const CondList&) = delete;

    // Appends a copy of the token; the caller keeps what it passed.
    void push_back(int kind, const void* value) { m_conditions.emplace_back(kind, value); }
    // Appends the term ( column = value ) (or another comparison), the value
    // of the kind as TupElement::InsertTupValue takes it.
    void PushTerm(const char* column, int kind, const void* value, const char* comparison = "=");
    bool empty() const { return m_conditions.empty(); }
    size_t size() const { return m_conditions.size(); }
    std::vector<condition>::const_iterator begin() const { return m_conditions.begin(); }
    std::vector<condition>::const_iterator end() const { return m_conditions.end(); }

private:
    std::vector<condition> m_conditions;
};

class Tuplist;

class dl_MultiValue
{
public:
    using Row = std::map<std::string, TupElement>;

    dl_MultiValue() = default;
    dl_MultiValue(const dl_MultiValue&) = delete;
    dl_MultiValue& operator=(const dl_MultiValue&) = delete;

    // The columns to select: "TABLE.COLUMN" or "TABLE.*". Replaces earlier
    // keys; count names how many of the texts to take.
    template <typename... Texts>
    void InsertKeys(int count, const char* first, Texts... further)
    {
        SetKeys(count, {first, further...});
    }
    // The tables of the FROM clause (TICKET_TYPE_QV numbers).
    template <typename... Tables>
    void InsertTickettype(int count, int first, Tables... further)
    {
        SetTables(count, {first, static_cast<int>(further)...});
    }

    int GetRecordCount() const { return static_cast<int>(m_rows.size()); }
    // Fills row with the cells of result row index (from 0) in name order;
    // false for an index out of range.
    bool GetRecord(int index, Tuplist& row) const;
    // Copies the cell of row index named by the part of column after its
    // first "."; true also when there is no such cell (element unchanged).
    bool GetElement(int index, const char* column, TupElement& element) const;

    const std::vector<std::string>& GetKeys() const { return m_keys; }
    const std::vector<int>& GetTables() const { return m_tables; }
    // The rows in the order of a column ("TABLE.COLUMN"), the last first
    // when descending; and at most limit of them (0: every row).
    void SetOrder(const char* column, bool descending)
    {
        m_orderColumn = column;
        m_descending = descending;
    }
    void SetLimit(int limit) { m_limit = limit; }
    const std::string& GetOrderColumn() const { return m_orderColumn; }
    bool IsDescending() const { return m_descending; }
    int GetLimit() const { return m_limit; }
    // The SQL interface appends one row per result row.
    void AddRow(Row row) { m_rows.push_back(std::move(row)); }

    // The WHERE tokens; providers append to it directly.
    CondList m_conditions;

private:
    void SetKeys(int count, std::initializer_list<const char*> keys);
    void SetTables(int count, std::initializer_list<int> tables);

    std::vector<std::string> m_keys;
    std::vector<int> m_tables;
    std::vector<Row> m_rows;
    std::string m_orderColumn;
    bool m_descending = false;
    int m_limit = 0;
};

// One result row seen as a list of cells; the cells belong to the
// description.
class Tuplist
{
public:
    Tuplist();

    // The cell whose name is the part of column after its first "." (exact
    // match); an empty cell without a value when there is none.
    const TupElement& operator[](const char* column) const;

    std::vector<const TupElement*> m_cells;

private:
    TupElement m_empty;
    Logger* m_logger;
};
