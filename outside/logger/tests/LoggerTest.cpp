/*
 * Tests text formatting, level filtering, whole-line output from several threads and the recording
 * of files. The logger tests share the one process-wide Logger, so they put back what they change,
 * its level or the standard error descriptor. Output is checked through a capture or by reading
 * back files below TEST_WORK_DIR.
 */
#include "LogCapture.h"
#include "Logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// Separate from the template because an array of no arguments is not allowed in C++.
std::wstring Format(const wchar_t* format)
{
    return FormatLogText(format, nullptr, 0);
}

template <typename... Args>
std::wstring Format(const wchar_t* format, const Args&... args)
{
    // The array keeps the wrapped arguments alive until FormatLogText has returned.
    const LogArgument captured[] = {LogArgument(args)...};
    return FormatLogText(format, captured, sizeof...(Args));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}
} // namespace

TEST(LogFormat, TextsPrintWhateverTheirWidthAndConversion)
{
    // The same accented letter is given once as a wide character and once as the UTF-8 bytes C3
    // A9; the argument's own type, not the conversion, must decide how it is read.
    const std::wstring wide = L"w\u00e9de";
    const std::string narrow = "n\xC3\xA9rrow";
    EXPECT_EQ(Format(L"%s|%ls|%S", wide, wide.c_str(), narrow), L"w\u00e9de|w\u00e9de|n\u00e9rrow");
    EXPECT_EQ(Format(L"%s and %ls", "plain", L"wide"), L"plain and wide");
    EXPECT_EQ(Format(L"[%5s][%-5s][%.2s]", "ab", L"cd", "efgh"), L"[   ab][cd   ][ef]");
    // A null text prints as nothing and must not be dereferenced.
    EXPECT_EQ(Format(L"%s", static_cast<const char*>(nullptr)), L"");
}

TEST(LogFormat, NumbersFollowPrintfAndMismatchesStaySafe)
{
    struct Case
    {
        std::wstring got;
        std::wstring expected;
    };
    // Where conversion and argument disagree, the argument still prints: "text" under %d stays
    // "text" and 17 under %s gives "17". A conversion without an argument gives "(missing)", %n
    // prints nothing and uses up no argument, and %*d takes its width from the argument before the
    // value, so 4 and 9 give three spaces and a 9.
    const Case cases[] = {
        {Format(L"%d %i %ld", 42, -7, 123456789012LL), L"42 -7 123456789012"},
        {Format(L"%x %X %u", -1, 255u, -1), L"ffffffff FF 4294967295"},
        {Format(L"%05d|%-4d|", 42, 7), L"00042|7   |"},
        {Format(L"%.2f %g", 3.14159, 2.5f), L"3.14 2.5"},
        {Format(L"%c%c", 'o', L'k'), L"ok"},
        {Format(L"%d%%", 50), L"50%"},
        {Format(L"%d", "text"), L"text"},
        {Format(L"%s", 17), L"17"},
        {Format(L"%f", 2), L"2.000000"},
        {Format(L"%d and %s"), L"(missing) and (missing)"},
        {Format(L"%d", 1, "surplus"), L"1"},
        {Format(L"%n%d", 5), L"5"},
        {Format(L"%*d", 4, 9), L"   9"},
        {Format(L"trailing %"), L"trailing %"},
        {Format(L"%d", true), L"1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // The address differs from run to run, so only its prefix is checked.
    EXPECT_NE(Format(L"%p", &cases).find(L"0x"), std::wstring::npos);
}

TEST(Logger, LevelFilterAndCapture)
{
    Logger* logger = Logger::Initialise();
    ASSERT_EQ(logger, Logger::Initialise());
    // Compared after the capture's scope has ended: the capture has to restore this level even
    // though SetLevel changed it in between.
    const int before = logger->GetLevel();
    {
        CLogCapture capture(3);
        logger->Log(0, L"error %d", 1);
        logger->Log(3, L"progress %s", "two");
        logger->Log(5, L"trace %ls", L"three");
        // With the capture at level 3, levels 0 and 3 pass and the level 5 message is dropped.
        EXPECT_EQ(capture.Messages(), (std::vector<std::wstring>{L"error 1", L"progress two"}));
        logger->SetLevel(5);
        logger->Log(5, L"trace %ls", L"three");
        EXPECT_TRUE(capture.Contains(L"trace three"));
        capture.Clear();
        EXPECT_TRUE(capture.Messages().empty());
    }
    EXPECT_EQ(logger->GetLevel(), before);
}

TEST(Logger, ConcurrentWritersNeverInterleaveInsideALine)
{
    const std::filesystem::path work(TEST_WORK_DIR);
    std::filesystem::create_directories(work);
    const std::filesystem::path output = work / "stderr.txt";

    // The logger writes to the descriptor itself, so the test redirects the descriptor and keeps a
    // duplicate to restore it from.
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);

    constexpr int THREADS = 8;
    constexpr int LINES = 400;
    // The long payload gives every line a sizeable body in which a foreign fragment would show.
    const std::string payload(200, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
    {
        writers.emplace_back([t, &payload] {
            for (int i = 0; i < LINES; ++i)
                Logger::Initialise()->Log(1, L"writer %d line %d %s end", t, i, payload);
        });
    }
    // Joined before standard error is restored, so that all the output lands in the file.
    for (std::thread& writer : writers)
        writer.join();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    std::istringstream lines(ReadFile(output));
    // The pattern must match a whole line, so a fragment of another writer's line inside it fails
    // the test.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] 1 writer \d+ line \d+ x{200} end)");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
    // 8 threads with 400 lines each must give 3200 lines; a lost or extra one shows here.
    EXPECT_EQ(count, THREADS * LINES);
}

TEST(Logger, RecordFileNamesFilesFromBaseNameStampAndCounter)
{
    const std::filesystem::path folder = std::filesystem::path(TEST_WORK_DIR) / "records";
    // Records left by an earlier run would upset the file count below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Logger* logger = Logger::Initialise();

    ASSERT_TRUE(logger->RecordFile(1, folder.wstring(), L"ResponseQueueStatus", std::wstring(L"<JMF>\u00e9</JMF>")));
    // Only "escape" may remain of this name, and the file must still land in the folder.
    ASSERT_TRUE(logger->RecordFile(1, folder.wstring(), L"../../escape", std::string("raw")));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    const std::regex name(R"((ResponseQueueStatus|escape)_\d{8}-\d{6}-\d{3}_\d+\.log)");
    for (const auto& file : files)
    {
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << file;
    }
    // Selected by name, as the order of the sorted files depends on how capitals and small letters
    // compare.
    const std::string first = ReadFile(files[0].filename().string().rfind("Resp", 0) == 0 ? files[0] : files[1]);
    EXPECT_EQ(first, "<JMF>\xC3\xA9</JMF>");
    // RecordFile does not create a missing folder; it returns false.
    EXPECT_FALSE(logger->RecordFile(1, (folder / "missing").wstring(), L"x", std::string("y")));
}
