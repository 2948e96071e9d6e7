#pragma once

// The connector's own version: the VERSION of this host's SERVER row, and
// the device page's heading when "Integration/VersionMax" is not set.
inline constexpr wchar_t CONNECTOR_VERSION[] = L"3.1";
