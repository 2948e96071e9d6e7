/*
 * Checks the ticket logger on three levels: the exact text of lines and paths, the filtering by
 * level class, and the records in a real file. A logger built with Capture sends its records to
 * the shared vector handed, so a test clears that vector before it counts. Relay builds the
 * va_list that VLog takes. The file test points the global buffer szFixedLoggerPathMac at a
 * scratch folder and puts the old path back before it ends.
 */
#include "ScratchFiles.h"
#include "ticket/TicketLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace
{
// What a logger with a function hands over: the level and the record
// formatted with its arguments.
std::vector<std::pair<DWORD, std::string>> handed;

void Capture(DWORD level, const char* format, va_list args)
{
    // A record longer than 2047 characters is cut to fit, and vsnprintf still terminates it.
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    handed.emplace_back(level, text);
}

void Relay(CLogger& logger, DWORD level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.VLog(level, format, args);
    va_end(args);
}

std::tm Day(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 2024 and 3 are stored as 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}
} // namespace

TEST(TicketLogger, LinesAndFileNamesHaveTheirFixedForms)
{
    const std::tm when = Day(2024, 3, 5, 9, 4, 7);
    EXPECT_EQ(CLogger::FormatLine(when, 3, "abc"), "5/3/2024 9:4:7,3,abc\n");
    EXPECT_EQ(CLogger::DailyFilePath(when), "./Log/Server-20240305.log");
    EXPECT_EQ(CLogger::FirstFilePath(when), std::string(szFixedLoggerPathMac) + "/Server-20240305.log");
    // The 3000 characters do not fit: the line is cut to 1023 with the newline still last, so the
    // next record starts on its own line.
    const std::string line = CLogger::FormatLine(when, 7, std::string(3000, 'x'));
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.back(), '\n');

    const int priorities[] = {3, 4, 5, 6, 7, 7};
    for (DWORD levelClass = 0; levelClass < 6; ++levelClass)
        EXPECT_EQ(CLogger::ZQL2Syslog(levelClass), priorities[levelClass]);
}

TEST(TicketLogger, TheLogLevelFiltersByClass)
{
    handed.clear();
    CLogger logger(&Capture);
    logger.Log(999, "kept %d", 1); // level 0 before Initialise
    logger.Log(1000, "dropped");
    logger.Initialise(2, "Tickets", "a", "b");
    logger.Log(2999, "kept %s", "two");
    logger.Log(3000, "dropped");
    logger.Log(0, nullptr);
    Relay(logger, 4001, "composed %d", 3); // already composed: as it is, whatever the level
    ASSERT_EQ(handed.size(), 2u);
    // The level handed over is not the one logged: 999 arrives as 1000 and 2999 as 3000, while the
    // text keeps E:2999.
    EXPECT_EQ(handed[0].first, 1000u);
    EXPECT_EQ(handed[1].first, 3000u);
    const std::regex composed("Tickets #[0-9]+ T:[0-9a-f]+ E:2999 kept two");
    EXPECT_TRUE(std::regex_match(handed[1].second, composed)) << handed[1].second;

    // A module name with '%' stays text.
    handed.clear();
    logger.Initialise(1, "50% done", "a", "b");
    logger.Log(1000, "value %d", 7);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].second.rfind("50% done #", 0), 0u);
    EXPECT_NE(handed[0].second.find("E:1000 value 7"), std::string::npos);
}

TEST(TicketLogger, RecordsAreWrittenToTheDaysFile)
{
    ScratchFiles folder;
    char saved[sizeof(szFixedLoggerPathMac)];
    // The whole buffer is saved because other loggers share it. Only EXPECT checks run before the
    // restore, so a failed check still reaches it.
    std::memcpy(saved, szFixedLoggerPathMac, sizeof(saved));
    std::snprintf(szFixedLoggerPathMac, sizeof(szFixedLoggerPathMac), "%s", folder.Path().c_str());
    {
        const time_t now = time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        CLogger logger;
        logger.Log(0, "first %d", 1);
        Relay(logger, 4001, "as it is");
        const std::string name = CLogger::FirstFilePath(today).substr(folder.Path().string().size() + 1);
        const std::string text = folder.Read(name);
        // Without Initialise the module name is empty, so a space follows the priority's comma.
        // Level 0 gives priority 3 and level 4001, class 4, gives 7.
        const std::regex lines("[0-9]+/[0-9]+/[0-9]{4} [0-9]+:[0-9]+:[0-9]+,3, #[0-9]+ T:[0-9a-f]+ E:0 first 1\n"
                               "[0-9]+/[0-9]+/[0-9]{4} [0-9]+:[0-9]+:[0-9]+,7,as it is\n");
        EXPECT_TRUE(std::regex_match(text, lines)) << text;
    }
    std::memcpy(szFixedLoggerPathMac, saved, sizeof(saved));

    // A file that cannot be opened drops the record.
    CLogger nowhere;
    nowhere.Log(0, "lost");
}
