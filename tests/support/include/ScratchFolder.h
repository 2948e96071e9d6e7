#pragma once

// A folder of the test's own, made with mkdtemp under the system's
// temporary folder and removed with what it holds when the object goes. It
// removes only the folder it made, and only when that path still has the
// shape mkdtemp gave it. Link the target testhelpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class CScratchFolder
{
public:
    CScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (Prefix() + "XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        EXPECT_FALSE(m_path.empty()) << "mkdtemp failed";
    }
    ~CScratchFolder()
    {
        if (!IsOurs())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    static std::string Prefix() { return "jdfconnector-test-"; }

    bool IsOurs() const
    {
        return !m_path.empty() && m_path.is_absolute() && m_path.parent_path() == std::filesystem::temp_directory_path()
               && m_path.filename().string().rfind(Prefix(), 0) == 0
               && m_path.filename().string().size() == Prefix().size() + 6;
    }

    std::filesystem::path m_path;
};
