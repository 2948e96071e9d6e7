#include "TransferUrl.h"

#include "ConfigStore.h"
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

// Length of a leading scheme name with its ":" ("name:"), else 0.
size_t SchemeNameLength(const std::wstring& url)
{
    if (url.empty() || !std::iswalpha(url[0]))
        return 0;
    size_t i = 1;
    while (i < url.size() && (std::iswalnum(url[i]) || url[i] == L'+' || url[i] == L'-' || url[i] == L'.'))
        ++i;
    return i < url.size() && url[i] == L':' ? i + 1 : 0;
}

// Length of a leading "name://", else 0.
size_t SchemeLength(const std::wstring& url)
{
    const size_t name = SchemeNameLength(url);
    return name > 0 && url.compare(name, 2, L"//") == 0 ? name + 2 : 0;
}

// The path of a "file:" URL: after "file:" either the path itself
// ("file:/path") or "//", an empty or local host and the path; empty for
// any other host and for a path that is not absolute.
std::wstring FileUrlPath(const std::wstring& url)
{
    std::wstring rest = url.substr(5);
    if (rest.compare(0, 2, L"//") == 0)
    {
        const size_t pathStart = rest.find(L'/', 2);
        if (pathStart == std::wstring::npos)
            return std::wstring();
        const std::wstring host = rest.substr(2, pathStart - 2);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, L"localhost")))
            return std::wstring();
        rest.erase(0, pathStart);
    }
    return rest.compare(0, 1, L"/") == 0 ? rest : std::wstring();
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
    } schemes[] = {{L"http://", SCHEME_HTTP}, {L"ftp://", SCHEME_FTP}, {L"file:", SCHEME_FILE}, {L"soap://", SCHEME_SOAP}};
    for (const auto& scheme : schemes)
        if (StartsWithNoCase(url, scheme.prefix))
            return scheme.type;
    if (SchemeNameLength(url) > 0)
        return SCHEME_NONE;
    return url.compare(0, 1, L"/") == 0 || url.compare(0, 2, L"\\\\") == 0 ? SCHEME_FILE : SCHEME_NONE;
}

bool TransferUrl::IsAbsolute(const std::wstring& url)
{
    return SchemeNameLength(url) > 0 || (!url.empty() && (url[0] == L'/' || url[0] == L'\\'));
}

bool TransferUrl::SplitFtpUrl(const std::wstring& url, SFtpLocation& location)
{
    if (SchemeOf(url) != SCHEME_FTP)
        return false;
    const std::wstring rest = url.substr(SchemeLength(url));
    const size_t slash = rest.find(L'/');
    location.m_bHasPath = slash != std::wstring::npos;
    const std::wstring authority = rest.substr(0, slash);
    const std::wstring path = location.m_bHasPath ? rest.substr(slash + 1) : rest;

    const size_t at = authority.rfind(L'@');
    const std::wstring userInfo = at == std::wstring::npos ? L"" : authority.substr(0, at);
    const std::wstring hostPart = at == std::wstring::npos ? authority : authority.substr(at + 1);
    if (!userInfo.empty())
    {
        const size_t colon = userInfo.find(L':');
        location.m_strUser = userInfo.substr(0, colon);
        location.m_strPassword =
            colon == std::wstring::npos ? ConfigStore::GetFTPDefaultPassword() : userInfo.substr(colon + 1);
    }
    const size_t colon = hostPart.find(L':');
    location.m_strHost = hostPart.substr(0, colon);
    if (colon != std::wstring::npos)
        location.m_strPort = hostPart.substr(colon + 1);

    const size_t last = path.rfind(L'/');
    location.m_strDirectory = last == std::wstring::npos ? L"" : path.substr(0, last);
    location.m_strFileName = last == std::wstring::npos ? path : path.substr(last + 1);
    return true;
}

std::wstring TransferUrl::WithoutUserInfo(const std::wstring& url)
{
    size_t start = SchemeLength(url);
    if (start == 0)
        return url;
    // An FTP login takes its user information from all that stands before
    // the first "/" (SplitFtpUrl), "?" and "#" included.
    size_t end = url.find_first_of(SchemeOf(url) == SCHEME_FTP ? L"/" : L"/?#", start);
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
        // A NUL would cut the text short: "%00" stays as it is.
        if (low >= 0 && high * 16 + low != 0)
        {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        }
        else
            bytes += StringUtils::UTF8FromUni(std::wstring(1, text[i]));
    }
    return StringUtils::UniFromUTF8(bytes);
}

bool TransferUrl::NamesContentPart(const std::wstring& rowUrl, const std::wstring& fileUrl)
{
    return rowUrl == fileUrl || PercentDecoded(rowUrl) == PercentDecoded(fileUrl);
}

std::wstring TransferUrl::LocalPathOf(const std::wstring& url)
{
    // A NUL, written or escaped, would end the path early where the system
    // reads it.
    if (url.find(L'\0') != std::wstring::npos)
        return std::wstring();
    if (StartsWithNoCase(url, L"file:"))
    {
        const std::wstring path = FileUrlPath(url);
        const std::wstring decoded = path.find(L"%00") == std::wstring::npos ? PercentDecoded(path) : L"";
        return decoded.find(L'\0') == std::wstring::npos ? decoded : std::wstring();
    }
    if (SchemeOf(url) != SCHEME_FILE)
        return std::wstring();
    std::wstring path = url;
    for (size_t at = path.find(L"%20"); at != std::wstring::npos; at = path.find(L"%20", at + 1))
        path.replace(at, 3, L" ");
    return path;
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
