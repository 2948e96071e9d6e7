#pragma once

namespace JDF
{

// The maker's JDF extension namespace: prefix and URI.
extern const wchar_t* const ZQL_PREFIX;
extern const wchar_t* const ZQL_NAMESPACE_URI;
// The XML Schema instance namespace (xsi:type).
extern const wchar_t* const XSI_NAMESPACE_URI;

} // namespace JDF
