#pragma once

#include <filesystem>

// The benchmark's own folder under the build tree. Files are removed only
// when they lie inside it, whatever named them.
class CWorkFolder
{
public:
    explicit CWorkFolder(const std::filesystem::path& root);

    const std::filesystem::path& Root() const { return m_root; }
    // root/name, created when missing.
    std::filesystem::path Sub(const char* name) const;
    bool Contains(const std::filesystem::path& path) const;
    // Removes the file when it lies inside the work folder; false otherwise
    // or when it could not be removed.
    bool RemoveFile(const std::filesystem::path& path) const;
    // Removes the files directly in root/name; false when one was refused.
    bool EmptySub(const char* name) const;

private:
    std::filesystem::path m_root;
};
