#pragma once

// What the job event benchmarks share around their run: wxWidgets, their
// work folder (EVENT_BENCH_WORK_DIR) as the working directory with its
// configuration, level-0 logging, and the job database's providers and the
// configuration let go afterwards.

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "Logger.h"

#include <wx/init.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

// What run answers; 1 when the folder or its configuration was not there.
inline int RunInEventBenchFolder(const std::function<int()>& run)
{
    wxInitializer wx;
    std::filesystem::create_directories(EVENT_BENCH_WORK_DIR);
    if (!wx.IsOk() || chdir(EVENT_BENCH_WORK_DIR) != 0 || !ConfigStore::Initialize(L""))
    {
        std::fprintf(stderr, "could not start wxWidgets, enter the work folder or open its configuration\n");
        return 1;
    }
    Logger::Initialise()->SetLevel(0);
    const int result = run();
    CDataAccessProvider::DeleteInstance();
    ConfigStore::UnInitialize();
    return result;
}
