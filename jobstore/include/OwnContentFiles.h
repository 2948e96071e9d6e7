#pragma once

#include <string>

struct ContentTableRecord;

// The files of CONTENT rows on the connector's disk: only those inside its
// cache and download folders are ever removed.
namespace OwnContentFiles
{
// The real path, or empty when it does not resolve.
std::string RealPath(const std::wstring& path);
// Removes the row's cached file and preview file where they lie strictly
// inside the connector's cache, file download or JDF download folder.
void Remove(const ContentTableRecord& row);
} // namespace OwnContentFiles
