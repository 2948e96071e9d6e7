#pragma once

// A standard string with printf-style formatting: Format and FormatV
// replace the contents with the formatted text, however long it is.

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

template <typename CT>
class CStdStr : public std::basic_string<CT>
{
public:
    using std::basic_string<CT>::basic_string;
    CStdStr() = default;
    CStdStr(const std::basic_string<CT>& s) : std::basic_string<CT>(s) {}

    void Format(const CT* format, ...)
    {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }

    // A null format, or one the C library refuses, leaves the string empty.
    void FormatV(const CT* format, va_list args)
    {
        this->clear();
        if (format == nullptr)
            return;
        std::vector<CT> room(256);
        for (;;)
        {
            va_list attempt;
            va_copy(attempt, args);
            const int needed = Print(room.data(), room.size(), format, attempt);
            va_end(attempt);
            if (needed >= 0 && static_cast<size_t>(needed) < room.size())
            {
                this->assign(room.data(), static_cast<size_t>(needed));
                return;
            }
            // vsnprintf tells the size; vswprintf only that it did not fit.
            if (needed < 0 && (sizeof(CT) == 1 || room.size() >= (1u << 24)))
                return;
            room.resize(needed >= 0 ? static_cast<size_t>(needed) + 1 : room.size() * 2);
        }
    }

private:
    static int Print(char* buffer, size_t size, const char* format, va_list args)
    {
        return std::vsnprintf(buffer, size, format, args);
    }
    static int Print(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
    {
        return std::vswprintf(buffer, size, format, args);
    }
};

typedef CStdStr<char> CStdStringA;
typedef CStdStr<wchar_t> CStdStringW;
typedef CStdStringA CStdString;
