#pragma once

#include <wx/filename.h>

#include <cstddef>
#include <map>
#include <string>

// One content file of a job. Files are ordered as they were added to their
// map, which is the order of the job's content rows.
struct SContentFile
{
    size_t nOrder;
    wxFileName fileName;

    bool operator<(const SContentFile& other) const { return nOrder < other.nOrder; }
};

// A job's content files, each mapped to the run id of its content row.
using ContentFileMap = std::map<SContentFile, std::wstring>;

// Adds a file behind those already in the map.
inline void AddContentFile(ContentFileMap& contentFiles, const wxFileName& fileName, const std::wstring& runId)
{
    const size_t order = contentFiles.empty() ? 0 : contentFiles.rbegin()->first.nOrder + 1;
    contentFiles.emplace(SContentFile{order, fileName}, runId);
}
