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

// The one reading of a URL's transport, for every download and upload:
// "http://", "ftp://", "soap://" (without regard to case) and "file:" in
// any of its forms; a text without a scheme that begins with "/" or "\\\\"
// is a path (SCHEME_FILE). Anything else is SCHEME_NONE: another scheme
// ("https://", "cid:"), a relative name.
SCHEME_TYPE SchemeOf(const std::wstring& url);

// Whether a URL stands on its own: it begins with a scheme ("name:") or is
// an absolute path (it begins with "/" or a backslash); a relative one is
// completed by a base.
bool IsAbsolute(const std::wstring& url);

// The URL without user name and password, for logs, answers and rows.
std::wstring WithoutUserInfo(const std::wstring& url);

// %XX escapes decoded as UTF-8 (invalid escapes, and "%00", stay as they
// are).
std::wstring PercentDecoded(const std::wstring& text);

// Whether a ticket's file URL names the package part of a content row: a
// "cid:" URL writes the part's Content-ID with %XX escapes (RFC 2392), the
// row holds it as the package's header gave it.
bool NamesContentPart(const std::wstring& rowUrl, const std::wstring& fileUrl);

// The local file a SCHEME_FILE URL names: the path of "file:/path",
// "file:///path" or "file://localhost/path" with its %XX escapes decoded
// as UTF-8, or a path as it stands with "%20" read as a space. Empty when
// the URL names no local file: a file URL of another host or without an
// absolute path, a path that would hold a NUL, any other scheme.
std::wstring LocalPathOf(const std::wstring& url);

// The last segment of a name after "/" or "\\", without control
// characters; empty when nothing usable is left ("", ".", "..").
std::wstring SafeBaseName(const std::wstring& name);
} // namespace TransferUrl
