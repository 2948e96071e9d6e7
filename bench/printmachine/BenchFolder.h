#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A folder of the bench's own under the system's temporary folder, the
// working directory while it lives.
class CBenchFolder
{
public:
    CBenchFolder() : m_previous(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "printmachine-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~CBenchFolder()
    {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_path);
    }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
