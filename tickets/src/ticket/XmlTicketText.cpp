/*
 * Turns strings and doubles into the ASCII text of a ticket file, and escaped strings back into
 * bytes. Encoding goes byte by byte, with a per-byte flag table choosing what becomes \xHH;
 * decoding is a state machine that undoes it. Doubles are printed by to_chars with 17 significant
 * digits and then reshaped as text, by moving the point and dropping zeros, so no arithmetic
 * touches the value. The Append functions add to the end of out, while DecodeString replaces it.
 */
#include "XmlTicketText.h"

#include "ticket/MathLib.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this translation unit.
const char HEXDIGITS[17] = "0123456789ABCDEF";
// Indexed by (c - '0'): the digits, the seven characters between '9' and 'A',
// then A to F.
const char HEXVALUES[23] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15};
const char sDIR_SEPARATOR[] = "/";
const char cDIR_SEPARATOR = '/';
const wchar_t wsDIR_SEPARATOR[] = L"/";

MY_CTYPE::MY_CTYPE()
{
    std::memset(flags, 0, sizeof flags);
}

void MY_CTYPE::set(unsigned from, unsigned to)
{
    for (unsigned c = from; c < to && c < 256; ++c)
        flags[c] = true;
}

void MY_CTYPE::set(const char* chars)
{
    for (; *chars; ++chars)
        flags[static_cast<unsigned char>(*chars)] = true;
}

// Blank is left out, since 0x20 is the exclusive bound: whether a blank needs an escape depends on
// its neighbours, which AppendEncodedString tracks.
NEEDS_HEX::NEEDS_HEX()
{
    set(0x00, 0x20);
    set(0x7F, 0x100);
    set("\\<>");
}

namespace
{
const NEEDS_HEX s_needsHex;

void AppendHexEscape(std::string& out, unsigned char c)
{
    out += '\\';
    out += 'x';
    out += EncodeHex(c >> 4);
    out += EncodeHex(c);
}
} // namespace

void AppendEncodedString(std::string& out, const char* s, size_t size)
{
    // Set only after a blank written as itself. An escaped blank resets it, so three blanks inside
    // a text come out as blank, \x20, blank, and no two literal ones touch.
    bool lastWasLiteralBlank = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = s[i];
        const char* escape = nullptr;
        switch (c)
        {
        case '\\': escape = "\\\\"; break;
        case '\r': escape = "\\r"; break;
        case '\n': escape = "\\n"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        // The short forms are chosen before s_needsHex is asked, so CR, LF, TAB and backslash
        // never reach the hex branch although the table marks them.
        if (escape)
        {
            out += escape;
            lastWasLiteralBlank = false;
            continue;
        }
        // A blank at either end would be trimmed by every reader, and a
        // second blank in a row would be collapsed.
        const bool blankAtEnd = c == ' ' && (i == 0 || i + 1 == size);
        if (s_needsHex(c) || (c == ' ' && lastWasLiteralBlank) || blankAtEnd)
        {
            AppendHexEscape(out, static_cast<unsigned char>(c));
            lastWasLiteralBlank = false;
            continue;
        }
        out += c;
        lastWasLiteralBlank = c == ' ';
    }
}

std::string EncodeString(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    AppendEncodedString(out, s.data(), s.size());
    return out;
}

std::string DecodeString(const std::string& s)
{
    std::string out;
    DecodeString(s, out);
    return out;
}

// Malformed escapes are kept as text: \q, \x4G and the lower-case \x4a come out unchanged. out
// must be a different string from s, because it is cleared before s is read.
void DecodeString(const std::string& s, std::string& out)
{
    out.clear();
    if (s == "\\")
        return;
    // Text up to the first backslash stands for itself.
    const size_t firstEscape = std::min(s.find('\\'), s.size());
    out.assign(s, 0, firstEscape);

    enum STATE { INI, BS, X1, X2 };
    STATE state = INI;
    char high = 0;
    for (const char c : std::string_view(s).substr(firstEscape))
    {
        switch (state)
        {
        case INI:
            if (c == '\\')
                state = BS;
            else
                out += c;
            break;
        case BS:
            state = INI;
            switch (c)
            {
            case 'x': state = X1; break;
            case '\\': out += '\\'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default:
                out += '\\';
                out += c;
                break;
            }
            break;
        case X1:
            if (IsUpperHexDigit(c))
            {
                high = c;
                state = X2;
            }
            else
            {
                out += "\\x";
                out += c;
                state = INI;
            }
            break;
        case X2:
            // For \x3C, high holds '3' and c is 'C', giving 3 * 16 + 12 = 60, the byte '<'.
            if (IsUpperHexDigit(c))
                out += static_cast<char>(DecodeHex(high) * 16 + DecodeHex(c));
            else
            {
                out += "\\x";
                out += high;
                out += c;
            }
            state = INI;
            break;
        }
    }
    // An escape still open at the end is dropped.
}

namespace
{
const char s_notANumberText[] = "1.#QNAN";

// Moves the decimal point of "d.ddd..." right by count digits.
void ShiftPointRight(std::string& mantissa, size_t point, int count)
{
    for (int i = 0; i < count; ++i)
        std::swap(mantissa[point + i], mantissa[point + i + 1]);
}

void StripZerosBeforeExponent(std::string& mantissa)
{
    // The point stops the search, so zeros before it survive: 100000 ends as "100000." with its
    // point.
    const size_t last = mantissa.find_last_not_of('0');
    mantissa.erase(last + 1);
}
} // namespace

void AppendBestDouble(std::string& out, double val, int exp)
{
    if (MathLib::IsNotANumber(val))
    {
        out += s_notANumberText;
        return;
    }

    // d.dddddddddddddddde+XX: 17 significant digits, the C locale's form.
    char buffer[40];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, val, std::chars_format::scientific, 16);
    const std::string text(buffer, written.ptr);
    // Zero and subnormal values keep the full printed form: 0.0 gives 0.0000000000000000e+00.
    if (std::fabs(val) < 2.2250738585072014e-308)
    {
        out += text;
        return;
    }

    const size_t point = text.find('.');
    // An infinity prints without a point, so it leaves here as a thrown const char*, before out is
    // touched.
    if (point == std::string::npos)
        throw "operator<< (std::ostream& os, const BestDouble& bd): missing '.'";
    const size_t e = text.rfind('e');
    if (e == std::string::npos)
        throw "operator<< (std::ostream& os, const BestDouble& bd): missing 'e'";

    const int exponent = std::stoi(text.substr(e + 1));
    std::string mantissa = text.substr(0, e);
    std::string exponentText;
    // With exp 5, 1234.5 is printed as 1.2345000000000000e+03; moving the point by 3 and stripping
    // gives 1234.5. exp may be at most 16, as only 16 digits follow the point.
    if (exponent >= 0 && exponent <= exp)
    {
        ShiftPointRight(mantissa, point, exponent);
    }
    else if (exponent % 3 != 0)
    {
        // Remainder towards minus infinity: -1 moves by 2, -2 by 1.
        const int shift = ((exponent % 3) + 3) % 3;
        // 12500000 has exponent 7: shift 1, engineering 6, text 12.5e+006. 0.03125 has exponent
        // -2: shift 1, engineering -3, text 31.25e-003.
        ShiftPointRight(mantissa, point, shift);
        const int engineering = exponent - shift;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%c%03d", engineering < 0 ? '-' : '+', std::abs(engineering));
        exponentText = std::string("e") + digits;
    }
    else
    {
        exponentText = text.substr(e);
    }
    StripZerosBeforeExponent(mantissa);
    out += mantissa;
    out += exponentText;
}

std::ostream& operator<<(std::ostream& os, const BestDouble& bd)
{
    std::string text;
    AppendBestDouble(text, bd.val, bd.exp);
    return os << text;
}
