#pragma once

// Each test opens the process-wide store on a file of its own folder.

#include "ConfigStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

class ConfigStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { ConfigStore::UnInitialize(); }

    fs::path File() const { return m_folder / "configuration.xml"; }
    void Open() { ASSERT_TRUE(ConfigStore::Initialize(File().wstring())); }
    void OpenOnCopyOf(const char* dataFile)
    {
        fs::copy_file(fs::path(TEST_DATA_DIR) / dataFile, File());
        Open();
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // An edit by somebody else, put in place at once and seen on disk as a
    // later modification.
    void EditOutside(const std::string& content)
    {
        const fs::file_time_type before = fs::last_write_time(File());
        const fs::path edited = m_folder / "edited.xml";
        std::ofstream(edited, std::ios::binary | std::ios::trunc) << content;
        fs::last_write_time(edited, before + std::chrono::seconds(10));
        fs::rename(edited, File());
    }

    fs::path m_folder;
};

// The permission bits of a file or folder; 0 when it cannot be seen.
inline unsigned ModeOf(const fs::path& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
