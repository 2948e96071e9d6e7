#pragma once

// Points the process's job database (the registry every library reaches
// through CDataAccessProvider) at the private test server, with the
// registry's files kept in folder, the new working folder. Link
// jobstore_internals and testdatabase.

#include "MysqlDatabaseInterface.h"
#include "TestDatabase.h"

#include <filesystem>

#include <unistd.h>

namespace TestDatabase
{
inline bool UseForJobStore(const std::filesystem::path& folder)
{
    SDatabaseSettings settings;
    settings.host = Host();
    settings.user = User();
    settings.password = Password();
    CMysqlDatabaseInterface::CreateInstance(settings);
    std::filesystem::create_directories(folder);
    return chdir(folder.c_str()) == 0;
}
} // namespace TestDatabase
