/*
 * Reads and writes lists of decimal integers. Reading takes any white space between numbers;
 * writing puts one blank between them.
 */
#include "jdf/JDFIntegerList.h"

#include "jdf/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>

namespace JDF
{

JDFIntegerList::JDFIntegerList(const WString& text)
{
    const wchar_t* cursor = text.c_str();
    while (*cursor)
    {
        if (std::iswspace(*cursor))
        {
            ++cursor;
            continue;
        }
        wchar_t* end = nullptr;
        errno = 0;
        const long value = std::wcstol(cursor, &end, 10);
        // Refuses a word without digits, a value outside int and a number that runs into other
        // text, such as "12a". The int limits matter where long is wider than int.
        if (end == cursor || errno == ERANGE || value < INT_MIN || value > INT_MAX ||
            (*end && !std::iswspace(*end)))
            throw JDFException(L"Invalid integer list: " + text);
        m_values.push_back(static_cast<int>(value));
        cursor = end;
    }
}

WString JDFIntegerList::GetString() const
{
    WString text;
    for (int value : m_values)
    {
        if (!text.empty())
            text += L' ';
        text += std::to_wstring(value);
    }
    return text;
}

} // namespace JDF
