#pragma once

#include <functional>
#include <string>

// A private MariaDB for one benchmark run.
namespace BenchDatabase
{
bool Start();
void Stop();
std::string Host();
// Runs SQL text as the server's root account.
bool RunSql(const std::string& sql);
// Points the process's job database at this server with the connector's
// account.
void UseForJobStore();
// The benchmark program: starts the server, runs setupSql, calls prepare
// (when given), runs the benchmarks and stops the server.
int RunBenchmarks(int argc, char** argv, const std::string& setupSql,
                  const std::function<void()>& prepare = std::function<void()>());
} // namespace BenchDatabase
