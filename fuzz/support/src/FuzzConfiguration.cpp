/*
 * Puts a target on a configuration store of its own, a file in the work folder filled with the
 * caller's integer and text settings.
 */
#include "FuzzConfiguration.h"

#include "FuzzSandbox.h"

#include "ConfigStore.h"
#include "StringUtils.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{

void OpenConfiguration(const std::vector<std::pair<std::string, int>>& numbers,
                       const std::vector<std::pair<std::string, std::string>>& texts)
{
    const std::string file = WorkFolder() + "/configuration.xml";
    // The store must not start from a file of an earlier call; when there is none, remove fails
    // and that is ignored.
    std::remove(file.c_str());
    if (!ConfigStore::Initialize(StringUtils::UniFromUTF8(file)))
    {
        std::fprintf(stderr, "fuzz: cannot open %s\n", file.c_str());
        std::abort();
    }
    for (const auto& [key, value] : numbers)
        ConfigStore::SetIntAttribute(key, value);
    for (const auto& [key, value] : texts)
        ConfigStore::SetStringAttribute(key, StringUtils::UniFromUTF8(value));
    ConfigStore::Flush(true);
}

} // namespace fuzzsupport
