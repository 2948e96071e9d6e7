#pragma once

#include <string>

// The parts of one URL.
class CServerInfo
{
public:
    enum eScheme
    {
        SCHEME_HTTP = 0,
        SCHEME_HTTPS = 1,
        SCHEME_OTHER = 2
    };

    // Splits url: "scheme://[user@]host[:port][/path][?query]". Any scheme
    // is accepted, but only "http" and "https" (exact case) are split
    // further, with the default ports 80 and 443; the user information is
    // left out, and a query without a path gets the path "/". False for a
    // URL without "://", for an HTTP(S) URL holding a blank or control
    // character and for a port outside 1 to 65535.
    bool CrackURL(const std::wstring& url);

    const std::wstring& GetHostName() const { return m_strHost; }
    const std::wstring& GetURLPath() const { return m_strPath; }
    int GetPort() const { return m_nPort; }
    int GetScheme() const { return m_nScheme; }

private:
    std::wstring m_strHost;
    std::wstring m_strPath;
    int m_nPort = -1;
    std::wstring m_strScheme;
    int m_nScheme = SCHEME_OTHER;
};
