#pragma once

#include <optional>
#include <string>

// Replaces every "%20" by a space.
std::string DecodeRequestPathSpaces(std::string path);

// The device part of a request path: what follows "/dorurezizezo/", "/jc/"
// or "/" (tested in this order on prefixPath, cut from path); nothing when
// prefixPath does not begin with "/".
std::optional<std::string> DevicePartOfRequestPath(const std::string& path, const std::string& prefixPath);
