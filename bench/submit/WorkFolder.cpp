/*
 * Confines a benchmark's file deletions to one folder: the constructor fixes the canonical root,
 * and both removal methods rely on Contains, which compares resolved paths against it.
 */
#include "WorkFolder.h"

#include <algorithm>

namespace fs = std::filesystem;

CWorkFolder::CWorkFolder(const fs::path& root)
{
    fs::create_directories(root);
    m_root = fs::canonical(root);
}

fs::path CWorkFolder::Sub(const char* name) const
{
    const fs::path folder = m_root / name;
    fs::create_directories(folder);
    return folder;
}

bool CWorkFolder::Contains(const fs::path& path) const
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || !resolved.is_absolute())
        return false;
    // Compares whole components: with root /b/w, /b/w/x passes, while /b/w2/x and /b/w itself
    // fail.
    const auto [rootEnd, pathAt] = std::mismatch(m_root.begin(), m_root.end(), resolved.begin(), resolved.end());
    return rootEnd == m_root.end() && pathAt != resolved.end();
}

bool CWorkFolder::RemoveFile(const fs::path& path) const
{
    // symlink_status does not follow a link, so a link is refused.
    std::error_code error;
    return Contains(path) && fs::is_regular_file(fs::symlink_status(path, error)) && fs::remove(path, error);
}

bool CWorkFolder::EmptySub(const char* name) const
{
    bool removed = true;
    // RemoveFile stands first, so a refusal does not stop the loop.
    for (const fs::directory_entry& entry : fs::directory_iterator(Sub(name)))
        removed = RemoveFile(entry.path()) && removed;
    return removed;
}
