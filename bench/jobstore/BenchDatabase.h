#pragma once

#include <functional>
#include <string>

class CMysqlDatabaseInterface;
namespace sql
{
class Connection;
}

// A private MariaDB for one benchmark run.
namespace BenchDatabase
{
bool Start();
void Stop();
std::string Host();
// Runs SQL text as the server's root account.
bool RunSql(const std::string& sql);
// The SQL interface on this server with the connector's account, made at
// the first call.
CMysqlDatabaseInterface& Interface();
// A connection of the bare connector to this server with the connector's
// account, made at the first call.
sql::Connection& BareConnection();
// Points the process's job database at this server with the connector's
// account.
void UseForJobStore();
// Starts the server, runs setupSql, then run, and stops the server; 1 when
// the server could not be made ready, else what run gives.
int RunOnDatabase(const std::string& setupSql, const std::function<int()>& run);
// The benchmark program: starts the server, runs setupSql, calls prepare
// (when given), runs the benchmarks and stops the server.
int RunBenchmarks(int argc, char** argv, const std::string& setupSql,
                  const std::function<void()>& prepare = std::function<void()>());
} // namespace BenchDatabase
