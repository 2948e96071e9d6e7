#pragma once

// Downloader tests run with a configuration whose download folder lies in
// the test's work folder; the JDF download folder below it is emptied
// before each test.

#include "ConfigStore.h"
#include "FileDownLoader.h"
#include "Polling.h"
#include "TransferStop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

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

    // A target of the loopback server that never answers, or that stalls
    // in its body (a partial file is there then).
    struct SStalledTarget
    {
        const char* path;
        bool bodyBegun;
    };

    // Runs fetch on a thread of its own, as the connector's tasks download,
    // and stops the connector once waiting() holds: the fetch must end at
    // once as stopped and leave no file. The stop lasts until Allow.
    static void ExpectAStopEnds(const std::function<int()>& fetch, const std::function<bool()>& waiting,
                                const std::string& label)
    {
        int result = TRANSFER_OK;
        std::thread thread([&] { result = fetch(); });
        const bool began = WaitUntil(waiting);
        const auto stopped = std::chrono::steady_clock::now();
        CTransferStop::Stop();
        thread.join();
        ASSERT_TRUE(began) << label;
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5)) << label;
        EXPECT_EQ(result, TRANSFER_STOPPED) << label;
        EXPECT_TRUE(DownloadedFiles().empty()) << label;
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
