#include "TransferUrl.h"

#include "StringUtils.h"

#include <cwctype>

namespace
{
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    return true;
}

// Length of a leading "name:" scheme followed by "//", else 0.
size_t SchemeLength(const std::wstring& url)
{
    if (url.empty() || !std::iswalpha(url[0]))
        return 0;
    size_t i = 1;
    while (i < url.size() && (std::iswalnum(url[i]) || url[i] == L'+' || url[i] == L'-' || url[i] == L'.'))
        ++i;
    return url.compare(i, 3, L"://") == 0 ? i + 3 : 0;
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}
} // namespace

SCHEME_TYPE TransferUrl::SchemeOf(const std::wstring& url)
{
    static const struct
    {
        const wchar_t* prefix;
        SCHEME_TYPE type;
    } schemes[] = {{L"http://", SCHEME_HTTP}, {L"ftp://", SCHEME_FTP}, {L"file://", SCHEME_FILE}, {L"soap://", SCHEME_SOAP}};
    for (const auto& scheme : schemes)
        if (StartsWithNoCase(url, scheme.prefix))
            return scheme.type;
    if (SchemeLength(url) > 0)
        return SCHEME_NONE;
    if (url.find(L"\\\\") != std::wstring::npos || url.find(L'/') != std::wstring::npos)
        return SCHEME_FILE;
    return SCHEME_NONE;
}

std::wstring TransferUrl::WithoutUserInfo(const std::wstring& url)
{
    size_t start = SchemeLength(url);
    if (start == 0)
        return url;
    size_t end = url.find_first_of(L"/?#", start);
    size_t at = url.rfind(L'@', end == std::wstring::npos ? std::wstring::npos : end);
    if (at == std::wstring::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

std::wstring TransferUrl::PercentDecoded(const std::wstring& text)
{
    if (text.find(L'%') == std::wstring::npos)
        return text;
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
    {
        int high = (text[i] == L'%' && i + 2 < text.size()) ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0)
        {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        }
        else
            bytes += StringUtils::UTF8FromUni(std::wstring(1, text[i]));
    }
    return StringUtils::UniFromUTF8(bytes);
}

std::wstring TransferUrl::SafeBaseName(const std::wstring& name)
{
    size_t slash = name.find_last_of(L"/\\");
    std::wstring base;
    for (wchar_t c : name.substr(slash == std::wstring::npos ? 0 : slash + 1))
        if (c >= 0x20 && c != 0x7f)
            base += c;
    if (base == L"." || base == L"..")
        base.clear();
    return base;
}
