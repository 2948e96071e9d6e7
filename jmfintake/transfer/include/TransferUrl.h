#pragma once

#include "SchemeType.h"

#include <string>

// URL texts as the transfer classes read them.
namespace TransferUrl
{
// The scheme a URL begins with (compared without regard to case): ftp://,
// file://, http://, soap://; any other "name://" is SCHEME_NONE; a text
// without a scheme that holds "/" or "\\" is a path (SCHEME_FILE); else
// SCHEME_NONE.
SCHEME_TYPE SchemeOf(const std::wstring& url);

// The URL without user name and password, for logs, answers and rows.
std::wstring WithoutUserInfo(const std::wstring& url);

// %XX escapes decoded as UTF-8 (invalid escapes stay as they are).
std::wstring PercentDecoded(const std::wstring& text);

// The last segment of a name after "/" or "\\", without control
// characters; empty when nothing usable is left ("", ".", "..").
std::wstring SafeBaseName(const std::wstring& name);
} // namespace TransferUrl
