#include "DatabaseSettings.h"

#include "ConfigStore.h"
#include "StringUtils.h"

#include <algorithm>

namespace
{
// More connections than this only burden the server.
const int MAX_CONNECTIONS = 64;

// The setting's bytes as the configuration holds them; the fallback when
// it is absent or empty.
std::string Setting(const char* key, const std::string& fallback)
{
    const std::string value = StringUtils::stringFromwstring(ConfigStore::GetStdStringAttribute(key));
    return value.empty() ? fallback : value;
}

// A relative name lies beside configuration.xml, not in whatever folder
// the process was started from.
std::string BesideConfiguration(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    return ConfigStore::GetConfigFolder() + "/" + name;
}
} // namespace

SDatabaseSettings ReadDatabaseSettings()
{
    SDatabaseSettings settings;
    settings.host = StringUtils::stringFromwstring(ConfigStore::GetDBIPAddr());
    settings.user = Setting("DB/User", settings.user);
    settings.password = Setting("DB/Password", settings.password);
    settings.gapFilling = ConfigStore::GetIDPattern();
    const int connections = ConfigStore::GetIntAttribute("DB/Connections", settings.connections);
    settings.connections = connections > 0 ? std::min(connections, MAX_CONNECTIONS) : settings.connections;
    settings.keyFile = BesideConfiguration(Setting("DB/KeyFile", settings.keyFile));
    return settings;
}
