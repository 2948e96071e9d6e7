#pragma once

// Downloader tests run with a configuration whose download folder lies in
// the test's work folder; the JDF download folder below it is emptied
// before each test.

#include "ConfigStore.h"
#include "FileDownLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

class DownloadFolderTest : public ::testing::Test
{
protected:
    // The store opens once per process on the first test's folder, as the
    // download folder is kept for the rest of the process.
    void SetUp() override
    {
        static const bool opened = OpenStore();
        ASSERT_TRUE(opened);
        // The folder comes from the store: never empty anything outside the
        // test's own work folder, whatever the store answers.
        ASSERT_TRUE(IsInsideTestWorkDir(WorkFolder())) << WorkFolder();
        fs::remove_all(WorkFolder());
        fs::create_directories(JdfFolder());
    }

    static fs::path JdfFolder() { return fs::path(ConfigStore::GetJDFDownloadPath()).parent_path(); }
    static std::wstring JdfFolderText() { return ConfigStore::GetJDFDownloadPath(); }
    static fs::path WorkFolder() { return JdfFolder().parent_path().parent_path(); }

    static bool IsInsideTestWorkDir(const fs::path& folder)
    {
        const fs::path base = fs::weakly_canonical(TEST_WORK_DIR);
        const fs::path candidate = fs::weakly_canonical(folder);
        const auto mismatch = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
        return mismatch.first == base.end() && candidate != base;
    }

    static std::string Contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every file below the test's folder apart from the hot-folder sources.
    static std::vector<fs::path> DownloadedFiles()
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(WorkFolder()))
            if (entry.is_regular_file() && entry.path().parent_path().filename() != "source")
                files.push_back(entry.path());
        return files;
    }

    static std::unique_ptr<FileDownLoader> Downloader(const std::wstring& url)
    {
        return std::unique_ptr<FileDownLoader>(GetDownloader(url));
    }

private:
    static bool OpenStore()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path folder = fs::path(TEST_WORK_DIR) / (std::string(test->test_suite_name()) + "." + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (!ConfigStore::Initialize((fs::path(TEST_WORK_DIR) / (folder.filename().string() + ".xml")).wstring()))
            return false;
        return ConfigStore::SetStringAttribute("DownloadPath/Path", (folder / "download").wstring());
    }
};
