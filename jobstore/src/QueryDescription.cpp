/*
 * Holds a query's description and gives access to the rows it returned. A TupElement owns one
 * named, typed value, and its getters return a fallback when the stored type does not fit.
 * Conditions are kept as a flat run of tokens. A Tuplist owns no cells: GetRecord fills it with
 * pointers into the rows of a dl_MultiValue, so it is valid only while that object and its rows
 * stay unchanged.
 */
#include "QueryDescription.h"

#include "Logger.h"

#include <cstring>

namespace
{
// The part of a qualified column name after its first ".".
const char* ColumnPart(const char* qualified)
{
    // "SERVER.STATE" gives "STATE", a name without a dot is returned whole, and null gives an
    // empty name. The result points into the argument.
    const char* dot = qualified ? std::strchr(qualified, '.') : nullptr;
    return dot ? dot + 1 : (qualified ? qualified : "");
}
} // namespace

void TupElement::InsertTupValue(int kind, const char* name, const void* value)
{
    m_kind = kind;
    m_name = name ? name : "";
    // Reset first, so that a null value or an unlisted kind leaves a named element without a value
    // instead of an old one.
    m_value = std::monostate();
    if (!value)
        return;
    // The kind alone decides the cast, so the pointer must address exactly that type; an int32_t
    // passed as QV_INT64 would be read past its end. The value is copied, and the caller's
    // variable may go away afterwards.
    switch (kind)
    {
    case QV_INT:
    case QV_INT_2:
    case QV_INT_5:
        m_value = *static_cast<const int32_t*>(value);
        break;
    case QV_INT64:
        m_value = *static_cast<const int64_t*>(value);
        break;
    case QV_DOUBLE:
        m_value = *static_cast<const double*>(value);
        break;
    case QV_TEXT:
    case QV_TEXT_7:
    case QV_LONG_TEXT:
        m_value = std::wstring(static_cast<const wchar_t*>(value));
        break;
    case QV_TIMESTAMP:
        m_value = *static_cast<const TimeStamp*>(value);
        break;
    default:
        break;
    }
}

int32_t TupElement::GetInt(int32_t fallback) const
{
    if (const int32_t* value = std::get_if<int32_t>(&m_value))
        return *value;
    return fallback;
}

int64_t TupElement::GetInt64(int64_t fallback) const
{
    if (const int64_t* value = std::get_if<int64_t>(&m_value))
        return *value;
    // A 32-bit value widens without loss. GetInt does not do the reverse: for a stored 64-bit
    // value it returns its fallback.
    if (const int32_t* value = std::get_if<int32_t>(&m_value))
        return *value;
    return fallback;
}

double TupElement::GetDouble(double fallback) const
{
    if (const double* value = std::get_if<double>(&m_value))
        return *value;
    return fallback;
}

std::wstring TupElement::GetText(const std::wstring& fallback) const
{
    if (const std::wstring* value = std::get_if<std::wstring>(&m_value))
        return *value;
    return fallback;
}

TimeStamp TupElement::GetTimeStamp() const
{
    if (const TimeStamp* value = std::get_if<TimeStamp>(&m_value))
        return *value;
    return TimeStamp(0);
}

condition::condition(int kind, const void* value) : m_kind(kind)
{
    if (!value)
        return;
    // CE_VALUE expects a TupElement and every other kind a C string. The element is copied, which
    // lets PushTerm pass a local one.
    if (kind == CE_VALUE)
        m_value = *static_cast<const TupElement*>(value);
    else
        m_text = static_cast<const char*>(value);
}

void CondList::PushTerm(const char* column, int kind, const void* value, const char* comparison)
{
    TupElement element;
    element.InsertTupValue(kind, column, value);
    // Each term brings its own parentheses. Column "SERVER.SERVERID", comparison "=" and value 7
    // become the five tokens ( SERVER.SERVERID = 7 ).
    push_back(CE_PUNCTUATION, "(");
    push_back(CE_COLUMN, column);
    push_back(CE_OPERATOR, comparison);
    push_back(CE_VALUE, &element);
    push_back(CE_PUNCTUATION, ")");
}

void dl_MultiValue::SetKeys(int count, std::initializer_list<const char*> keys)
{
    m_keys.clear();
    for (const char* key : keys)
    {
        // Null keys do not use up the count: count 2 with "A", null, "B", "C" keeps "A" and "B".
        if (static_cast<int>(m_keys.size()) >= count)
            break;
        if (key)
            m_keys.emplace_back(key);
    }
}

void dl_MultiValue::SetTables(int count, std::initializer_list<int> tables)
{
    m_tables.clear();
    for (int table : tables)
    {
        if (static_cast<int>(m_tables.size()) >= count)
            break;
        m_tables.push_back(table);
    }
}

bool dl_MultiValue::GetRecord(int index, Tuplist& row) const
{
    if (index < 0 || index >= GetRecordCount())
        return false;
    // Clearing lets a loop reuse one Tuplist for row after row. A bad index returns earlier and
    // leaves the previous row in it.
    row.m_cells.clear();
    for (const auto& cell : m_rows[index])
        row.m_cells.push_back(&cell.second);
    return true;
}

bool dl_MultiValue::GetElement(int index, const char* column, TupElement& element) const
{
    if (index < 0 || index >= GetRecordCount())
        return false;
    const Row& row = m_rows[index];
    auto cell = row.find(ColumnPart(column));
    // A column absent from the row leaves the element as the caller passed it; true says only that
    // the row exists.
    if (cell != row.end())
        element = cell->second;
    return true;
}

Tuplist::Tuplist() : m_logger(Logger::Initialise()) {}

const TupElement& Tuplist::operator[](const char* column) const
{
    const char* name = ColumnPart(column);
    // Cells are matched by the name after the dot, without regard to the table part of the
    // request.
    for (const TupElement* cell : m_cells)
    {
        if (cell->GetName() == name)
            return *cell;
    }
    m_logger->Log(5, L"Tuplist::operator[] return NULL here");
    // Returning a member instead of null lets callers chain a getter and receive its fallback. The
    // reference lasts as long as this Tuplist.
    return m_empty;
}
