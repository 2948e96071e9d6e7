/*
 * Decodes the spaces of a request path and cuts off the known prefix, leaving the device part.
 */
#include "RequestPath.h"

namespace
{
// The first match wins, so "/" has to stay last: placed earlier, it would leave "jc/name" of
// "/jc/name" instead of "name".
const char* const PATH_PREFIXES[] = {"/dorurezizezo/", "/jc/", "/"};
}

std::string DecodeRequestPathSpaces(std::string path)
{
    const std::string encodedSpace = "%20";
    for (size_t at = path.find(encodedSpace); at != std::string::npos; at = path.find(encodedSpace, at + 1))
        path.replace(at, encodedSpace.size(), " ");
    return path;
}

std::optional<std::string> DevicePartOfRequestPath(const std::string& path, const std::string& prefixPath)
{
    for (const std::string prefix : PATH_PREFIXES)
    {
        if (prefixPath.compare(0, prefix.size(), prefix) == 0)
            return prefix.size() < path.size() ? path.substr(prefix.size()) : std::string();
    }
    return std::nullopt;
}
