/*
 * Builds an SQL text step by step and renders it for traces, where each Bind appends one "?" to
 * the text and one entry to both the value and the secret list, so the nth placeholder, value and
 * flag belong together.
 */
#include "SqlStatement.h"

#include "UrlUserInfo.h"

namespace
{
const size_t TRACE_TEXT_LIMIT = 80;
}

std::string CSqlValue::Describe() const
{
    switch (m_kind)
    {
    case SV_NULL:
        return "NULL";
    case SV_INT:
        return std::to_string(GetInt());
    case SV_INT64:
        return std::to_string(GetInt64());
    case SV_DOUBLE:
        return std::to_string(GetDouble());
    case SV_TEXT:
    case SV_DATETIME:
        break;
    }
    // A URL's user name and password never show.
    const std::string text = WithoutUrlUserInfo(GetText());
    if (text.size() <= TRACE_TEXT_LIMIT)
        return "'" + text + "'";
    // Example: with a two-byte character in bytes 79 and 80, byte 80 is a continuation byte, so
    // the cut moves to 79 and drops the whole character.
    size_t cut = TRACE_TEXT_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return "'" + text.substr(0, cut) + "'... (" + std::to_string(text.size()) + " bytes)";
}

CSqlStatement& CSqlStatement::Bind(CSqlValue value, bool secret)
{
    m_text += "?";
    m_values.push_back(std::move(value));
    m_secret.push_back(secret);
    return *this;
}

bool CSqlStatement::IsRead() const
{
    // Case and position count: "select " or a leading space gives false.
    return m_text.compare(0, 7, "SELECT ") == 0;
}

std::string CSqlStatement::Describe() const
{
    std::string description = m_text;
    for (size_t i = 0; i < m_values.size(); ++i)
    {
        description += i == 0 ? " -- " : ", ";
        description += std::to_string(i + 1) + "=" + (m_secret[i] ? std::string("***") : m_values[i].Describe());
    }
    return description;
}
