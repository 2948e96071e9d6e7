#pragma once

#include <cstddef>
#include <string>

namespace fuzzsupport
{

// The folder "fetched" in the work folder, made at the first call: where
// the targets fetch content to.
const std::string& FetchFolder();

// What a content fetch into folder (inside the work folder) left: its whole
// file when it reported success, nothing when it failed, and never a file
// longer than the answer's size bytes. Stops the process (naming target)
// otherwise; empties the folder for the next fetch.
void CheckFetchedFiles(const char* target, const std::string& folder, bool fetched, size_t size);

} // namespace fuzzsupport
