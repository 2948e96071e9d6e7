#include "UrlUserInfo.h"

#include <cctype>
#include <cstring>

namespace
{
bool IsSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool EndsAuthority(char c)
{
    return std::strchr("/?#\"'<> \t\r\n", c) != nullptr;
}
} // namespace

std::string WithoutUrlUserInfo(const std::string& text)
{
    std::string result;
    size_t copied = 0;
    for (size_t mark = text.find("://"); mark != std::string::npos; mark = text.find("://", mark + 3))
    {
        size_t scheme = mark;
        while (scheme > copied && IsSchemeCharacter(text[scheme - 1]))
            --scheme;
        if (scheme == mark || !std::isalpha(static_cast<unsigned char>(text[scheme])))
            continue;
        const size_t authority = mark + 3;
        size_t end = authority;
        while (end < text.size() && !EndsAuthority(text[end]))
            ++end;
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at == std::string::npos || at < authority || end == authority)
            continue;
        result.append(text, copied, authority - copied);
        copied = at + 1;
        mark = at - 2; // the next search starts after the "@"
    }
    if (copied == 0)
        return text;
    result.append(text, copied, std::string::npos);
    return result;
}
