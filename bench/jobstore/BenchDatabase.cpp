/*
 * Runs a private database server by way of a shell script and hands out connections to it. Start
 * must come before Host, which reads the port from a file in the directory given to the script,
 * and so before Interface, BareConnection and UseForJobStore, which call Host. RunOnDatabase keeps
 * that order, and RunBenchmarks puts the benchmark library's run inside it.
 */
#include "BenchDatabase.h"

#include "DatabaseConnection.h"
#include "MysqlDatabaseInterface.h"

#include <benchmark/benchmark.h>
#include <cppconn/connection.h>
#include <cppconn/driver.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace BenchDatabase
{
namespace
{
std::string ScriptCommand(const char* action)
{
    return std::string("bash '") + JOBSTORE_DB_SCRIPT + "' " + action + " '" + JOBSTORE_BENCH_DB_DIR + "' >/dev/null";
}
} // namespace

bool Start()
{
    return std::system(ScriptCommand("start").c_str()) == 0;
}

void Stop()
{
    std::system(ScriptCommand("stop").c_str());
}

std::string Host()
{
    std::ifstream file(std::string(JOBSTORE_BENCH_DB_DIR) + "/port");
    int port = 0;
    file >> port;
    return "tcp://127.0.0.1:" + std::to_string(port);
}

bool RunSql(const std::string& sql)
{
    // sql stands within double quotes of a shell command, so its own literals take single quotes;
    // the shell would interpret a double quote, dollar sign or backquote in it.
    const std::string command = std::string("mariadb --no-defaults --socket=\"$(readlink '") +
                                JOBSTORE_BENCH_DB_DIR + "/socket')\" -uroot jdfdb -e \"" + sql + "\"";
    return std::system(command.c_str()) == 0;
}

CMysqlDatabaseInterface& Interface()
{
    // Declared before the interface that takes it, so it is destroyed after it.
    static CDatabaseConnection connection(Host(), "quzbe47", "quzbe47");
    static CMysqlDatabaseInterface sqlInterface(SDatabaseSettings(), connection);
    return sqlInterface;
}

sql::Connection& BareConnection()
{
    static std::unique_ptr<sql::Connection> connection = [] {
        sql::ConnectOptionsMap options;
        options["hostName"] = sql::SQLString(Host());
        options["userName"] = sql::SQLString("quzbe47");
        options["password"] = sql::SQLString("quzbe47");
        options["schema"] = sql::SQLString("jdfdb");
        options["OPT_CHARSET_NAME"] = sql::SQLString("utf8mb4");
        return std::unique_ptr<sql::Connection>(get_driver_instance()->connect(options));
    }();
    return *connection;
}

void UseForJobStore()
{
    SDatabaseSettings settings;
    settings.host = Host();
    settings.user = "quzbe47";
    settings.password = "quzbe47";
    CMysqlDatabaseInterface::CreateInstance(settings);
}

int RunOnDatabase(const std::string& setupSql, const std::function<int()>& run)
{
    if (!Start() || !RunSql(setupSql))
    {
        std::fprintf(stderr, "could not start the private database\n");
        // The server may be up when just the SQL failed, so it is stopped on this path too.
        Stop();
        return 1;
    }
    const int result = run();
    Stop();
    return result;
}

int RunBenchmarks(int argc, char** argv, const std::string& setupSql, const std::function<void()>& prepare)
{
    return RunOnDatabase(setupSql, [&] {
        // The server is up by now, so prepare may call UseForJobStore or open connections.
        if (prepare)
            prepare();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
} // namespace BenchDatabase
