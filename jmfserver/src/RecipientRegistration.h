#pragma once

#include <string>

// A recipient registration: a body of "Register" followed by the scrambled
// text "<url>_QueryID:<query id>". Scrambling XORs each character with the
// shared key, stepping through the key cyclically; it is its own inverse.
namespace RecipientRegistration
{
// Whether the body asks for a registration ("Register" at its start).
bool IsRegistration(const std::string& body);

// XOR with key; only the first (length modulo 65536) characters of text
// are changed, as the registering clients do it.
std::wstring Scramble(const std::wstring& text, const std::wstring& key);

// URL and query id of a registration body (widened byte by byte); false
// when it lacks "Register" or the separator.
bool Parse(const std::wstring& body, const std::wstring& key, std::wstring& url, std::wstring& queryId);

// The shared key: the setting "Listener/RegistrationKey", or the built-in
// default when it is empty. Never logged.
std::wstring Key();
} // namespace RecipientRegistration
