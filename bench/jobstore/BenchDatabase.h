#pragma once

#include <string>

// A private MariaDB for one benchmark run.
namespace BenchDatabase
{
bool Start();
void Stop();
std::string Host();
// Runs SQL text as the server's root account.
bool RunSql(const std::string& sql);
} // namespace BenchDatabase
