/*
 * Splits a URL into scheme, host, port and path for an HTTP request. CrackURL resets the host,
 * path, port and scheme number, then cuts the URL from left to right. The host may already be
 * filled in when a bad port makes it return false, so the parts count only after true.
 */
#include "ServerInfo.h"

namespace
{

constexpr int HTTP_PORT = 80;
constexpr int HTTPS_PORT = 443;
constexpr long MAX_PORT = 65535;

// A blank or control character would end the request line or start a header.
bool BreaksRequest(const std::wstring& url)
{
    for (wchar_t c : url)
    {
        if (c <= L' ' || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool CServerInfo::CrackURL(const std::wstring& url)
{
    m_strHost.clear();
    m_strPath.clear();
    m_nPort = HTTP_PORT;
    m_nScheme = SCHEME_OTHER;

    const size_t separator = url.find(L"://");
    if (url.empty() || separator == std::wstring::npos)
        return false;
    m_strScheme = url.substr(0, separator);
    // Another scheme returns true at once, with the host and path empty and the port still 80.
    if (m_strScheme == L"http")
        m_nScheme = SCHEME_HTTP;
    else if (m_strScheme == L"https")
        m_nScheme = SCHEME_HTTPS;
    else
        return true;
    if (m_nScheme == SCHEME_HTTPS)
        m_nPort = HTTPS_PORT;
    if (BreaksRequest(url))
        return false;

    const size_t authorityStart = separator + 3;
    const size_t pathStart = url.find_first_of(L"/?", authorityStart);
    // Without a path pathStart is npos; the count is then huge and substr stops at the end of the
    // URL.
    std::wstring authority = url.substr(authorityStart, pathStart - authorityStart);
    if (pathStart != std::wstring::npos)
        m_strPath = (url[pathStart] == L'?' ? L"/" : L"") + url.substr(pathStart);
    // User information ("user:password@") is no part of the host.
    const size_t userInfoEnd = authority.rfind(L'@');
    // The last "@" counts, so "u:p@q@host" leaves "host".
    if (userInfoEnd != std::wstring::npos)
        authority.erase(0, userInfoEnd + 1);

    const size_t colon = authority.find(L':');
    m_strHost = authority.substr(0, colon);
    if (colon == std::wstring::npos)
        return true;

    long port = 0;
    size_t digits = 0;
    for (size_t i = colon + 1; i < authority.size() && authority[i] >= L'0' && authority[i] <= L'9'; ++i, ++digits)
    {
        // The limit is tested after each digit, so port cannot overflow however many follow: it is
        // at most 655359 before the test.
        port = port * 10 + (authority[i] - L'0');
        if (port > MAX_PORT)
            return false;
    }
    // "host:" with no digits keeps the scheme's default port.
    if (digits == 0)
        return true;
    if (port == 0)
        return false;
    m_nPort = static_cast<int>(port);
    return true;
}
