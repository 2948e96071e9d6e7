/*
 * Adds typed attribute access on top of plain text attributes: lists of words separated by white
 * space, and enum values stored by name. An enum value is the position of its name in a table,
 * with 0 for unknown text.
 */
#include "jdf/JDFElement.h"

#include "jdf/JMFAnswers.h"

#include <cwctype>

namespace JDF
{

JDFComment JDFElement::GetCreateComment(int index)
{
    return JDFComment(GetCreateElement(L"Comment", {}, index));
}

std::vector<WString> JDFElement::GetListAttribute(const WString& name) const
{
    std::vector<WString> words;
    WString word;
    for (wchar_t c : GetAttribute(name))
    {
        if (!std::iswspace(c))
        {
            word += c;
            continue;
        }
        if (!word.empty())
            words.push_back(word);
        word.clear();
    }
    // The last word has no white space after it to end it, so it is added here.
    if (!word.empty())
        words.push_back(word);
    return words;
}

void JDFElement::SetListAttribute(const WString& name, const std::vector<WString>& words)
{
    WString text;
    for (const WString& word : words)
    {
        if (!text.empty())
            text += L' ';
        text += word;
    }
    SetAttribute(name, text);
}

WString JDFElement::EnumName(int value, const EnumNames& names)
{
    if (value < 0 || value >= names.count)
        return WString();
    return WString(names.names[value]);
}

int JDFElement::EnumValue(const WString& text, const EnumNames& names)
{
    for (int i = 0; i < names.count; ++i)
    {
        if (text == names.names[i])
            return i;
    }
    return 0;
}

void JDFElement::SetEnumAttribute(const WString& name, int value, const EnumNames& names)
{
    // A value outside the table leaves the attribute as it was.
    if (value < 0 || value >= names.count)
        return;
    SetAttribute(name, WString(names.names[value]));
}

int JDFElement::GetEnumAttribute(const WString& name, const EnumNames& names, int def) const
{
    // The default stands for a missing attribute only; one with an unknown name gives 0. With a
    // default of 6, no attribute gives 6 and a misspelled name gives 0.
    if (!HasAttribute(name))
        return def;
    return EnumValue(GetAttribute(name), names);
}

} // namespace JDF
