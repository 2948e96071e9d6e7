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
// Removes the queue entry's job folder (the run-list step's folder of its
// files: the file download folder's child named by the id) with what it
// holds; an id that names no plain child of that folder removes nothing.
// False when the folder is there and could not be removed.
bool RemoveJobFolder(const std::wstring& queueEntryId);
} // namespace OwnContentFiles
