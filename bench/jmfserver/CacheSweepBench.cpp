// The start's check of the cache folder with a shop's 100,000 entries: the
// time to find the 100 files no entry owns among 100,000 that rows name by
// their paths, and the same when the rows name every file through another
// form of the folder's path. Three runs each; the median and the load
// average beside. Own private MariaDB; works in
// build/bench/jmfserver/work-sweep.

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "ContentDataProvider.h"
#include "Logger.h"
#include "MysqlDatabaseInterface.h"
#include "UnownedCacheFiles.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

const int OWNED = 100000;
const int UNOWNED = 100;
const int RUNS = 3;

std::string Folder()
{
    return std::string(CACHE_SWEEP_BENCH_WORK_DIR) + "/cache";
}

std::string FileName(int n)
{
    return std::to_string(n) + "_0.pdf";
}

// The files 0 .. count-1 from first on, made empty when missing.
bool MakeFiles(int first, int count)
{
    for (int n = first; n < first + count; ++n)
    {
        const int file = open((Folder() + "/" + FileName(n)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
        if (file < 0)
            return false;
        close(file);
    }
    return true;
}

// One row per owned file, its path beginning with prefix.
bool NameFiles(const std::string& prefix)
{
    return BenchDatabase::RunSql("DELETE FROM CONTENT; SET STATEMENT max_recursive_iterations = 1000000 FOR "
                                 "INSERT INTO CONTENT (CONTENTID, QENTRYID, CACFILEPATH) "
                                 "SELECT i, i, CONCAT('" + prefix + "/', i, '_0.pdf') FROM (WITH RECURSIVE n (i) AS "
                                 "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(OWNED - 1) +
                                 ") SELECT i FROM n) AS numbers;");
}

// The check's times in milliseconds; empty when a run went wrong.
std::vector<double> Sweeps(const char* what)
{
    CContentDataProvider contents(&BenchDatabase::Interface());
    const std::string folder = Folder();
    const std::wstring wideFolder(folder.begin(), folder.end());
    std::vector<double> times;
    for (int run = 1; run <= RUNS; ++run)
    {
        if (!MakeFiles(OWNED, UNOWNED))
            return {};
        CUnownedCacheFiles files(&contents, Logger::Initialise());
        const Clock::time_point begun = Clock::now();
        files.RemoveLeftInFolder(wideFolder);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        const bool removed = !std::filesystem::exists(folder + "/" + FileName(OWNED)) &&
                             std::filesystem::exists(folder + "/" + FileName(0));
        std::printf("%s, run %d: %.1f ms%s (load %s)\n", what, run, times.back(),
                    removed ? "" : ", NOT AS EXPECTED", BenchFigures::LoadAverage().c_str());
        if (!removed)
            return {};
    }
    std::printf("%s, median of %d: %.1f ms (load %s)\n", what, RUNS, BenchFigures::Median(times),
                BenchFigures::LoadAverage().c_str());
    return times;
}

int RunAll()
{
    std::filesystem::create_directories(Folder());
    if (!MakeFiles(0, OWNED) || !NameFiles(Folder()) || Sweeps("rows by the path").empty() ||
        !NameFiles("/elsewhere/./cache") || Sweeps("rows by another form of the path").empty())
        return 1;
    return 0;
}
} // namespace

int main()
{
    Logger::Initialise()->SetLevel(0);
    return BenchDatabase::RunOnDatabase("DELETE FROM CONTENT;", RunAll);
}
