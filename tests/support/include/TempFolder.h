#pragma once

// A folder of a test's own, made with mkdtemp below a base folder and removed
// with everything in it when the object goes; it removes nothing but the
// folder it made.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class CTempFolder
{
public:
    // base is created when missing; Path() is empty when mkdtemp failed.
    explicit CTempFolder(const std::filesystem::path& base)
    {
        std::error_code failed;
        std::filesystem::create_directories(base, failed);
        std::string pattern = (base / "tmp-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        m_base = std::filesystem::weakly_canonical(base, failed);
    }

    ~CTempFolder()
    {
        std::error_code failed;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(m_path, failed);
        if (!m_path.empty() && !failed && folder.parent_path() == m_base &&
            folder.filename().string().rfind("tmp-", 0) == 0)
            std::filesystem::remove_all(folder, failed);
    }

    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_base;
};
