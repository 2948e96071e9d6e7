#pragma once

#include <string>

// How the decoder names the cache files of a package's further parts: the
// folder as configured, ending in "/", then "<milliseconds>_<counter>.pdf".
namespace CacheFileNames
{
// The folder as the names of its cache files begin: with a "/" at its end.
std::wstring Folder(const std::wstring& folder);
// true when the folder is the root of the file system (also "", "//",
// "/tmp/.." and the like): no cache file is written there.
bool IsRootFolder(const std::wstring& folder);
// Whether the name (without its folder) has the form the decoder gives its
// cache files.
bool IsCacheFileName(const std::wstring& name);
} // namespace CacheFileNames
