/*
 * Fills the limits of the HTTP layer from the configuration, replacing unusable values with
 * defaults.
 */
#include "HttpLimits.h"

#include "ConfigStore.h"

namespace
{

// The one place where the network layer reads its bounds.
unsigned int ReadBound(const char* key, unsigned int fallback)
{
    const int value = ConfigStore::GetIntAttribute(key, static_cast<int>(fallback));
    // The check comes before the cast, because -1 as an unsigned number would be 4294967295 and so
    // hardly a bound.
    return value > 0 ? static_cast<unsigned int>(value) : fallback;
}

} // namespace

SHttpLimits SHttpLimits::FromSettings()
{
    // Starts from the defaults in the struct, so m_nSlowRequestGraceMs, which is not read below,
    // stays at 2000.
    SHttpLimits limits;
    limits.m_nMaxHeaderLineLength = ReadBound("Http/MaxHeaderLineLength", limits.m_nMaxHeaderLineLength);
    limits.m_nMaxHeaderLines = ReadBound("Http/MaxHeaderLines", limits.m_nMaxHeaderLines);
    limits.m_nMaxTextBodySize = static_cast<unsigned int>(ConfigStore::GetMaxTextBodySize());
    limits.m_nMaxChunkSize = ReadBound("Http/MaxChunkSize", limits.m_nMaxChunkSize);
    limits.m_nMaxInflatedSize = ReadBound("Http/MaxInflatedSize", limits.m_nMaxInflatedSize);
    limits.m_nHeaderTimeoutSeconds = ConfigStore::GetHeaderTimeout();
    limits.m_nMinRequestRate = static_cast<unsigned int>(ConfigStore::GetMinRequestRate());
    return limits;
}
