/*
 * Gives content fetches one folder to land in and, after each fetch, holds the files found there
 * against the reported result and the answer's size, then empties the folder.
 */
#include "FetchedFiles.h"

#include "FuzzSandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzsupport
{

const std::string& FetchFolder()
{
    static const std::string folder = [] {
        const std::string made = WorkFolder() + "/fetched";
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

void CheckFetchedFiles(const char* target, const std::string& folder, bool fetched, size_t size)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        ++files;
        if (entry.file_size() > size)
        {
            std::fprintf(stderr, "%s: a fetched file is longer than the answer\n", target);
            std::abort();
        }
    }
    if (fetched != (files == 1))
    {
        std::fprintf(stderr, "%s: a failed fetch left a file, or a fetch that succeeded none\n", target);
        std::abort();
    }
    // Reached only when the checks passed; a file left here would count in the next fetch's check.
    EmptyFolder(folder);
}

} // namespace fuzzsupport
