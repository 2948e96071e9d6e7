#pragma once

#include <string>

// The first IPv4 address of a host name in dotted form; empty when the
// name does not resolve to one.
std::wstring ResolveIPv4(const std::wstring& hostName);
