// The job server's numbers for the printer option texts of a ticket, the
// media type of a MediaUnit and the due date in seconds.

#include "JDFToMarloJobConverter.h"

#include "MarloMachine.h"
#include "StringUtils.h"
#include "jdf/JDFTypes.h"

#include <cwctype>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace
{
using Row = std::pair<const wchar_t*, int32_t>;

// The value of the row whose text equals text ignoring case; false when
// none does.
bool Lookup(const JDF::WString& text, std::initializer_list<Row> rows, int32_t& value)
{
    for (const Row& row : rows)
    {
        if (wcscasecmp(text.c_str(), row.first) == 0)
        {
            value = row.second;
            return true;
        }
    }
    return false;
}

// The table's value, else the printer default that field names.
template <typename Field>
int32_t ValueOrDefault(const JDF::WString& text, std::initializer_list<Row> rows, Field PrinterDefaults::*field)
{
    int32_t value = 0;
    if (Lookup(text, rows, value))
        return value;
    return static_cast<int32_t>(CMarloMachine::GetInstance()->GetPrinterDefaults().*field);
}

// text[from, to), cut at the text's end; empty when to is not after from.
std::string Part(const std::string& text, size_t from, size_t to)
{
    return from < text.size() && from < to ? text.substr(from, to - from) : std::string();
}

// Three numbers separated by separator: before the first, between the first
// and the last, after the last.
void SplitThree(const std::string& text, char separator, int& first, int& second, int& third)
{
    const size_t firstAt = text.find(separator);
    const size_t lastAt = text.rfind(separator);
    first = CJDFToMarloJobConverter::getIntValue(text.substr(0, firstAt));
    second = firstAt == std::string::npos ? 0 : CJDFToMarloJobConverter::getIntValue(Part(text, firstAt + 1, lastAt));
    third = lastAt == std::string::npos ? 0 : CJDFToMarloJobConverter::getIntValue(text.substr(lastAt + 1));
}
} // namespace

bool CJDFToMarloJobConverter::getPrintDirection(const JDF::WString& text)
{
    return ValueOrDefault(text, {{L"Bidirectional", 0}, {L"Unidirectional", 1}}, &PrinterDefaults::unidirectional) !=
           0;
}

int32_t CJDFToMarloJobConverter::getInterlaceMode(const JDF::WString& text)
{
    return ValueOrDefault(text,
                          {{L"Multipass Standard", 0}, {L"Multipass High", 1}, {L"Multipass Ultra", 3},
                           {L"Multipass Double Strike", 2}},
                          &PrinterDefaults::interlaceMode);
}

int32_t CJDFToMarloJobConverter::getGlossMode(const JDF::WString& text)
{
    int32_t value = 4;
    Lookup(text, {{L"Gloss", 0}, {L"Satin", 1}, {L"Matte", 2}}, value);
    return value;
}

int32_t CJDFToMarloJobConverter::getSmoothingLevel(const JDF::WString& text)
{
    // "medium" is the job server's fourth smoothing level.
    return ValueOrDefault(text, {{L"none", 0}, {L"light", 1}, {L"medium", 3}, {L"heavy", 2}},
                          &PrinterDefaults::smoothing);
}

int32_t CJDFToMarloJobConverter::getShutterMode(const JDF::WString& text)
{
    return ValueOrDefault(text,
                          {{L"none", 0}, {L"single", 1}, {L"Trailing", 1}, {L"double", 2}, {L"LeadingAndTrailing", 2},
                           {L"post", 3}, {L"Leading", 3}},
                          &PrinterDefaults::shutterMode);
}

int32_t CJDFToMarloJobConverter::getLampCuringLevel(const JDF::WString& text)
{
    return ValueOrDefault(text, {{L"low", 0}, {L"medium", 1}, {L"high", 2}, {L"max", 3}, {L"custom", 4}},
                          &PrinterDefaults::cureIntensity);
}

int32_t CJDFToMarloJobConverter::getCarriageSpeed(const JDF::WString& text)
{
    return ValueOrDefault(text,
                          {{L"Maint", 0}, {L"Quality", 1}, {L"Maximum Quality", 2}, {L"Standard Quality", 3},
                           {L"Standard", 4}, {L"Scan", 5}, {L"Maximum", 6}, {L"Unidirectional Return", 7},
                           {L"Standard HR", 8}, {L"Maximum HR", 9}},
                          &PrinterDefaults::carriageSpeed);
}

int32_t CJDFToMarloJobConverter::getMediaType(JDF::JDFMedia::EnumMediaUnit unit)
{
    return unit == JDF::JDFMedia::MediaUnit_Roll ? 0 : 3;
}

int32_t CJDFToMarloJobConverter::getIntValue(const std::string& text)
{
    std::istringstream stream(text);
    int32_t value = 0;
    stream >> value;
    return value;
}

int64_t CJDFToMarloJobConverter::GetDateinSeconds(const std::wstring& text)
{
    const std::string narrow = StringUtils::stringFromwstring(text);
    int year, month, day, hour, minute, second;
    SplitThree(narrow.substr(0, 10), '-', year, month, day);
    SplitThree(Part(narrow, 11, 19), ':', hour, minute, second);
    JDF::JDFDate date;
    date.SetDate(year, month, day);
    date.SetTime(hour, minute, second);
    return date.GetSecondsSinceEpoch();
}
