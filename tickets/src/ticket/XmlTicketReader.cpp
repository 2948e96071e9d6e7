/*
 * Turns the text of an XML ticket into calls of a sink, one for each typed value. ReadXmlTicket
 * parses with pugixml and walks the elements in document order while it keeps the key prefix of
 * the open ancestors. ReportValue takes the type from an element's first attribute, cleans its
 * text with NormalizeXmlText and converts it by that type. The number conversions follow C++
 * stream extraction: they stop at the first character that does not fit, and they clamp on
 * overflow.
 */
#include "XmlTicketReader.h"

#include "XmlTicketText.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <vector>

namespace
{
// Bytes from 0x80 up count as blanks too, so characters outside ASCII separate words and do not
// reach a value. A zero byte is no blank.
bool IsBlank(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x01 && u <= 0x20) || u >= 0x80;
}

bool IsStreamSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits after an optional sign, as the stream's integer extraction takes
// them: overflow gives the type's limit, no digits give 0.
template <typename T>
T ParseInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    using U = unsigned long long;
    // The largest magnitude allowed for the sign: for int it is 2147483647, or 2147483648 after a
    // minus.
    const U limit = std::numeric_limits<T>::is_signed
                        ? (negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max()))
                        : U(std::numeric_limits<T>::max());
    U magnitude = 0;
    bool overflow = false;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        anyDigit = true;
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, so magnitude itself cannot wrap. For int, "2147483648"
        // reaches 214748364 with digit 8 left; (2147483647 - 8) / 10 is 214748363, so it overflows
        // and gives 2147483647. After a minus the bound is 214748364 and the number fits.
        if (overflow || magnitude > (limit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (!anyDigit)
        return 0;
    if (overflow)
    {
        if (std::numeric_limits<T>::is_signed && negative)
            return std::numeric_limits<T>::min();
        return std::numeric_limits<T>::max();
    }
    // Negating in unsigned arithmetic avoids signed overflow at the type's minimum. For an
    // unsigned target "-1" becomes 18446744073709551615.
    if (negative)
        return static_cast<T>(U(0) - magnitude); // an unsigned target wraps, as the stream does
    return static_cast<T>(magnitude);
}

locale_t CLocale()
{
    // Created once and kept for the whole run, so strtod_l reads a point as decimal separator
    // whatever locale the process has set.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The index is cast to XMLTICKET_TYPE, so the order must match that enum and also the arrays in
// STICKET_FILE::LoadValues.
const char* const s_typeNames[] = {"int", "double", "string", "binstr", "int64", "uint64"};

bool TypeFromName(const char* name, XMLTICKET_TYPE& type)
{
    for (size_t t = 0; t < sizeof s_typeNames / sizeof s_typeNames[0]; ++t)
    {
        if (std::strcmp(name, s_typeNames[t]) == 0)
        {
            type = static_cast<XMLTICKET_TYPE>(t);
            return true;
        }
    }
    return false;
}

// The first child that the reader counts: character data made only of
// blanks is no node.
pugi::xml_node FirstChild(const pugi::xml_node& element, std::string& text)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_pcdata)
        {
            // An element as first child still counts, but with empty text: an "int" element that
            // holds just another element reads as 0.
            text.clear();
            return child;
        }
        NormalizeXmlText(child.value(), text);
        if (!text.empty())
            return child;
    }
    return pugi::xml_node();
}

// What one read reuses from value to value.
struct SReadScratch
{
    std::string text;
    std::string key;
    // Reused without a reset, so after a read only the field that belongs to value.type is
    // current; the others may hold data of earlier elements.
    XMLTICKET_VALUE value;
};

void ReportValue(const pugi::xml_node& element, const std::string& prefix, const XMLTICKET_SINK& sink,
                 SReadScratch& scratch)
{
    XMLTICKET_VALUE& value = scratch.value;
    const pugi::xml_attribute first = element.first_attribute();
    // The type has to be the first attribute and a known name, otherwise the element only adds to
    // the keys below it.
    if (!first || std::strcmp(first.name(), "type") != 0 || !TypeFromName(first.value(), value.type))
        return;
    std::string& text = scratch.text;
    // An element without a counted child reports nothing, not even an empty string.
    if (!FirstChild(element, text))
        return;

    switch (value.type)
    {
    case XT_INT: value.i = XmlTextToInt(text); break;
    case XT_DOUBLE: value.d = XmlTextToDouble(text); break;
    case XT_STRING:
    case XT_BINSTR: DecodeString(text, value.text); break;
    case XT_INT64: value.i64 = XmlTextToInt64(text); break;
    case XT_UINT64: value.u64 = XmlTextToUInt64(text); break;
    }
    scratch.key.assign(prefix).append(element.name());
    // Key and value are overwritten by the next element, so a sink must copy what it wants to
    // keep.
    sink(scratch.key, value);
}
} // namespace

std::string NormalizeXmlText(std::string_view raw)
{
    std::string out;
    NormalizeXmlText(raw, out);
    return out;
}

void NormalizeXmlText(std::string_view raw, std::string& out)
{
    out.clear();
    // Runs of other characters are copied whole, one blank between them.
    const char* at = raw.data();
    const char* const end = at + raw.size();
    while (at < end)
    {
        while (at < end && IsBlank(*at))
            ++at;
        const char* const run = at;
        while (at < end && !IsBlank(*at))
            ++at;
        // Only blanks were left, so no separator is added at the end: "  a \n b " becomes "a b".
        if (at == run)
            break;
        if (!out.empty())
            out += ' ';
        out.append(run, at);
    }
}

int XmlTextToInt(const std::string& text)
{
    return ParseInteger<int>(text);
}

long long XmlTextToInt64(const std::string& text)
{
    return ParseInteger<long long>(text);
}

unsigned long long XmlTextToUInt64(const std::string& text)
{
    return ParseInteger<unsigned long long>(text);
}

double XmlTextToDouble(const std::string& text)
{
    if (text == "1.#QNAN")
        return std::numeric_limits<double>::quiet_NaN();

    // Take what the stream's extraction takes: sign, digits, one point,
    // an exponent; then the whole of it must be a number.
    size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool point = false;
    for (; i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !point)); ++i)
        point = point || text[i] == '.';
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
    }
    // No sign, digit, point or exponent was found, which also covers empty text.
    if (i == start)
        return 0.0;
    double value = 0.0;
    // The fast conversion takes what it can whole (both round correctly);
    // the rest (a leading '+', an overflow) goes the C library's way.
    const std::from_chars_result fast = std::from_chars(text.data() + start, text.data() + i, value);
    if (fast.ec != std::errc() || fast.ptr != text.data() + i)
    {
        const std::string number = text.substr(start, i - start);
        char* end = nullptr;
        value = strtod_l(number.c_str(), &end, CLocale());
        // The collected part must convert as a whole. "1.5abc" is cut to "1.5" before this and
        // gives 1.5, while "1.5e" keeps its unfinished exponent and gives 0.
        if (end != number.c_str() + number.size())
            return 0.0;
    }
    // An overflow such as "1e999" becomes the largest finite double with its sign, so infinity is
    // not returned.
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return value;
}

XMLTICKET_READ_RESULT ReadXmlTicket(const char* data, size_t size, const XMLTICKET_SINK& sink)
{
    XMLTICKET_READ_RESULT result;
    pugi::xml_document document;
    // Minimal parsing: no entity translation, no declaration, comment or
    // doctype nodes, no character data made only of white space.
    const pugi::xml_parse_result parsed =
        document.load_buffer(data, size, pugi::parse_minimal, pugi::encoding_utf8);
    // An error does not end the read: pugixml keeps the nodes parsed before it, and the walk below
    // still reports them.
    if (!parsed)
    {
        result.clean = false;
        result.error = parsed.description();
        result.errorOffset = static_cast<size_t>(parsed.offset);
    }

    // Depth first in document order, without recursion. The prefix holds
    // the names of the open ancestors, "ticket" left out.
    std::string prefix;
    std::vector<size_t> prefixLengths;
    SReadScratch scratch;
    pugi::xml_node node = document.first_child();
    while (node)
    {
        if (node.type() == pugi::node_element)
        {
            const char* name = node.name();
            // Reported before going down, so an element can have a value and children, and its own
            // name is not yet in the prefix.
            ReportValue(node, prefix, sink, scratch);
            if (node.first_child())
            {
                // One length is stored for each level entered, even when "ticket" adds no name,
                // because the climb below removes one for each level left.
                prefixLengths.push_back(prefix.size());
                if (*name && std::strcmp(name, "ticket") != 0)
                {
                    prefix += name;
                    prefix += cDIR_SEPARATOR;
                }
                node = node.first_child();
                continue;
            }
        }
        // Climbs until a node with a next sibling is found and cuts the prefix back at each step.
        // After the last child of A inside "ticket" the prefix returns to empty. With no stored
        // length left the walk is at the top level, and the missing sibling ends the outer loop.
        while (node && !node.next_sibling() && !prefixLengths.empty())
        {
            node = node.parent();
            prefix.resize(prefixLengths.back());
            prefixLengths.pop_back();
        }
        node = node.next_sibling();
    }
    return result;
}
