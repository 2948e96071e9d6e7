/*
 * Turns a printf-style wide format and its captured arguments into one string. FormatLogText walks
 * the format, parses each conversion into a ConversionSpec and passes it with the next argument to
 * PrintArgument. The captured kind decides how the value is read, so a conversion that doesn't fit
 * its argument falls back to the plain text of TextOf. Numbers go through snprintf with a format
 * rebuilt from the parsed parts, while texts are cut and padded here.
 */
#include "LogArgument.h"

#include "StringUtils.h"

#include <cstdio>
#include <cwchar>

namespace
{
// For width and precision, -1 means not given. That differs from a precision of 0, which "%.0f"
// uses to drop the decimals.
struct ConversionSpec
{
    std::string flags;
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
    wchar_t conversion = 0;
};

std::wstring Widen(const char* text)
{
    std::wstring result;
    // The step through unsigned char keeps a byte above 127 from turning into a negative value.
    for (; *text; ++text)
        result += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return result;
}

// Fills up to the width with spaces and never shortens: "ab" with width 5 gets three spaces, in
// front unless '-' was given.
std::wstring Pad(std::wstring text, const ConversionSpec& spec)
{
    if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width))
    {
        const std::wstring padding(static_cast<size_t>(spec.width) - text.size(), L' ');
        text = spec.leftAlign ? text + padding : padding + text;
    }
    return text;
}

// For "%08x" the flags are "0" and the width is 8, so with the length "ll" this gives "%08llx".
// The length comes from the caller and must match the type of the value printed.
std::string NumericFormat(const ConversionSpec& spec, const char* length, char conversion)
{
    std::string format = "%" + spec.flags;
    if (spec.width >= 0)
        format += std::to_string(spec.width);
    if (spec.precision >= 0)
        format += "." + std::to_string(spec.precision);
    return format + length + conversion;
}

template <typename T>
std::wstring PrintNumber(const ConversionSpec& spec, const char* length, char conversion, T value)
{
    char buffer[512];
    const std::string format = NumericFormat(spec, length, conversion);
    // A result longer than the buffer is cut to 511 characters; only a negative count means
    // failure.
    const int written = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (written < 0)
        return L"(bad number)";
    return Widen(buffer);
}

std::wstring TextOf(const LogArgument& argument)
{
    switch (argument.GetKind())
    {
    case LogArgument::KIND_WIDE_TEXT:
        return std::wstring(argument.GetWide());
    case LogArgument::KIND_NARROW_TEXT:
        return StringUtils::UniFromUTF8(std::string(argument.GetNarrow()));
    case LogArgument::KIND_SIGNED:
        return std::to_wstring(argument.GetSigned());
    case LogArgument::KIND_UNSIGNED:
        return std::to_wstring(argument.GetUnsigned());
    case LogArgument::KIND_FLOAT:
        return PrintNumber(ConversionSpec(), "", 'g', argument.GetFloat());
    case LogArgument::KIND_POINTER:
        return PrintNumber(ConversionSpec(), "", 'p', const_cast<void*>(argument.GetPointer()));
    }
    return std::wstring();
}

// The argument's bits as an unsigned number of its own width, as printf
// shows a negative int under %x or %u.
unsigned long long UnsignedBits(const LogArgument& argument)
{
    if (argument.GetKind() == LogArgument::KIND_UNSIGNED)
        return argument.GetUnsigned();
    const unsigned long long bits = static_cast<unsigned long long>(argument.GetSigned());
    const size_t size = argument.GetSize();
    // An int of -1 is held as 64 one bits with size 4; the mask 0xFFFFFFFF makes "%x" print
    // ffffffff instead of sixteen f's. The eight-byte case returns early because a shift by 64
    // bits is undefined.
    return size >= sizeof(unsigned long long) ? bits : bits & ((1ULL << (size * 8)) - 1);
}

std::wstring PrintArgument(const ConversionSpec& spec, const LogArgument& argument)
{
    const LogArgument::Kind kind = argument.GetKind();
    const bool integral = kind == LogArgument::KIND_SIGNED || kind == LogArgument::KIND_UNSIGNED;
    switch (spec.conversion)
    {
    case L'd':
    case L'i':
        if (kind == LogArgument::KIND_SIGNED)
            return PrintNumber(spec, "ll", 'd', static_cast<long long>(argument.GetSigned()));
        // Printed as unsigned even under "%d", so that a value above the signed range doesn't come
        // out negative.
        if (kind == LogArgument::KIND_UNSIGNED)
            return PrintNumber(spec, "ll", 'u', static_cast<unsigned long long>(argument.GetUnsigned()));
        break;
    case L'u':
    case L'x':
    case L'X':
    case L'o':
        if (integral)
            return PrintNumber(spec, "ll", static_cast<char>(spec.conversion), UnsignedBits(argument));
        break;
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
        if (kind == LogArgument::KIND_FLOAT)
            return PrintNumber(spec, "", static_cast<char>(spec.conversion), argument.GetFloat());
        // Integers are converted first, since snprintf needs a real double here: 3 under "%.1f"
        // prints 3.0.
        if (kind == LogArgument::KIND_SIGNED)
            return PrintNumber(spec, "", static_cast<char>(spec.conversion), static_cast<double>(argument.GetSigned()));
        if (kind == LogArgument::KIND_UNSIGNED)
            return PrintNumber(spec, "", static_cast<char>(spec.conversion),
                               static_cast<double>(argument.GetUnsigned()));
        break;
    case L'c':
    case L'C':
        if (integral)
            return Pad(std::wstring(1, static_cast<wchar_t>(kind == LogArgument::KIND_SIGNED ? argument.GetSigned()
                                                                                             : argument.GetUnsigned())),
                       spec);
        break;
    case L'p':
        if (kind == LogArgument::KIND_POINTER)
            return Pad(TextOf(argument), spec);
        break;
    default:
        break;
    }
    // Reached by "%s" and by conversions that don't fit the argument's kind, such as a text under
    // "%d". Precision cuts only for s and S: "%.3s" of "abcdef" gives "abc".
    std::wstring text = TextOf(argument);
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision) &&
        (spec.conversion == L's' || spec.conversion == L'S'))
        text.resize(static_cast<size_t>(spec.precision));
    return Pad(text, spec);
}

// The digits belong to the Windows forms I64 and I32, which are skipped one character at a time.
// Modifiers can be dropped because the argument carries its own size.
bool IsLengthModifier(wchar_t c)
{
    return c == L'h' || c == L'l' || c == L'L' || c == L'q' || c == L'j' || c == L'z' || c == L't' || c == L'I' ||
           c == L'6' || c == L'4' || c == L'3' || c == L'2';
}

// Moves the cursor past all digits and gives 0 if there are none. The value stops growing once it
// reaches 100000, so a long run of digits can't overflow, and the result is capped: "%99999d" gets
// width 4096.
int ReadNumber(const wchar_t*& cursor)
{
    int value = 0;
    while (*cursor >= L'0' && *cursor <= L'9')
    {
        if (value < 100000)
            value = value * 10 + (*cursor - L'0');
        ++cursor;
    }
    return value > 4096 ? 4096 : value;
}
} // namespace

std::wstring FormatLogText(const wchar_t* format, const LogArgument* arguments, size_t count)
{
    std::wstring out;
    if (!format)
        return out;
    size_t next = 0;
    // Widths and precisions given as '*' draw from the same sequence as the conversions, so the
    // order of calls must follow the format.
    auto take = [&](const LogArgument*& argument) {
        argument = next < count ? &arguments[next] : nullptr;
        ++next;
        return argument != nullptr;
    };

    for (const wchar_t* cursor = format; *cursor;)
    {
        if (*cursor != L'%')
        {
            out += *cursor++;
            continue;
        }
        const wchar_t* start = cursor++;
        if (*cursor == L'%')
        {
            out += L'%';
            ++cursor;
            continue;
        }
        ConversionSpec spec;
        // Takes leading zeros as flags before the width is read: "%08x" gives the flag 0 and width
        // 8.
        while (*cursor == L'-' || *cursor == L'+' || *cursor == L' ' || *cursor == L'#' || *cursor == L'0')
        {
            if (*cursor == L'-')
                spec.leftAlign = true;
            spec.flags += static_cast<char>(*cursor++);
        }
        const LogArgument* argument = nullptr;
        if (*cursor == L'*')
        {
            ++cursor;
            // The argument is used up even if it isn't a signed integer; the width then stays
            // unset.
            if (take(argument) && argument->GetKind() == LogArgument::KIND_SIGNED)
                spec.width = static_cast<int>(argument->GetSigned() < 0 ? 0 : argument->GetSigned() % 4097);
        }
        else
        {
            spec.width = *cursor >= L'0' && *cursor <= L'9' ? ReadNumber(cursor) : -1;
        }
        if (*cursor == L'.')
        {
            ++cursor;
            if (*cursor == L'*')
            {
                ++cursor;
                if (take(argument) && argument->GetKind() == LogArgument::KIND_SIGNED)
                    spec.precision = static_cast<int>(argument->GetSigned() < 0 ? 0 : argument->GetSigned() % 4097);
            }
            else
            {
                // A point without digits gives precision 0, as in printf.
                spec.precision = ReadNumber(cursor);
            }
        }
        while (IsLengthModifier(*cursor))
            ++cursor;
        if (*cursor == 0)
        {
            // The format ended inside a conversion, so its text is kept as written: "100%" prints
            // unchanged.
            out.append(start);
            break;
        }
        spec.conversion = *cursor++;
        // Dropped without taking an argument, so it writes through no pointer and the next
        // conversion still gets the next argument.
        if (spec.conversion == L'n')
            continue;
        if (!take(argument))
        {
            out += L"(missing)";
            continue;
        }
        out += PrintArgument(spec, *argument);
    }
    return out;
}
