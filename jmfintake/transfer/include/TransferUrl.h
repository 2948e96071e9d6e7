#pragma once

#include "SchemeType.h"

#include <string>

// URL texts as the transfer classes read them.
namespace TransferUrl
{
// The parts of "ftp://[user[:password]@]host[:port]/dir/file".
struct SFtpLocation
{
    // Empty when the URL names no user.
    std::wstring m_strUser;
    // The URL's password, or "FTP/DefaultPassword" for a user named
    // without one; empty when no user is named.
    std::wstring m_strPassword;
    std::wstring m_strHost;
    // Empty when the URL names no port.
    std::wstring m_strPort;
    // Whether a "/" follows host and port; without one the whole text after
    // "ftp://" is taken as the path.
    bool m_bHasPath = false;
    // The path before its last "/" (no leading "/"), and the text after it.
    std::wstring m_strDirectory;
    std::wstring m_strFileName;
};

// Splits an "ftp://" URL (any letter case): user information is the text
// before the last "@" of the part up to the first "/". False for any other
// text.
bool SplitFtpUrl(const std::wstring& url, SFtpLocation& location);

// The scheme a URL begins with (compared without regard to case): ftp://,
// file://, http://, soap://; any other "name://" is SCHEME_NONE; a text
// without a scheme that holds "/" or "\\" is a path (SCHEME_FILE); else
// SCHEME_NONE.
SCHEME_TYPE SchemeOf(const std::wstring& url);

// The URL without user name and password, for logs, answers and rows.
std::wstring WithoutUserInfo(const std::wstring& url);

// %XX escapes decoded as UTF-8 (invalid escapes stay as they are).
std::wstring PercentDecoded(const std::wstring& text);

// Whether a ticket's file URL names the package part of a content row: a
// "cid:" URL writes the part's Content-ID with %XX escapes (RFC 2392), the
// row holds it as the package's header gave it.
bool NamesContentPart(const std::wstring& rowUrl, const std::wstring& fileUrl);

// The local path a "file:" URL (escapes decoded) or a plain path ("%20"
// read as a space) names.
std::wstring LocalPathOf(const std::wstring& url);

// The last segment of a name after "/" or "\\", without control
// characters; empty when nothing usable is left ("", ".", "..").
std::wstring SafeBaseName(const std::wstring& name);
} // namespace TransferUrl
