#pragma once

// The private MariaDB server of the test run (CTest fixture "mariadb"):
// where it listens, the connector's account, and stopping or starting it for
// tests of a server that goes away. Link the target testdatabase.

#include <cstdlib>
#include <fstream>
#include <string>

namespace TestDatabase
{
// The server's folder, handed to the test by CTest.
inline std::string Folder()
{
    const char* folder = std::getenv("JOBSTORE_DB_DIR");
    return folder ? folder : "";
}

// 0 when the fixture did not run.
inline int Port()
{
    std::ifstream file(Folder() + "/port");
    int port = 0;
    file >> port;
    return port;
}

// The "DB/IP" text for this server.
inline std::string Host() { return "tcp://127.0.0.1:" + std::to_string(Port()); }
inline std::string User() { return "quzbe47"; }
inline std::string Password() { return "quzbe47"; }

// Runs SQL text as the server's root account through the command-line
// client, at the socket the folder's link names; true when it succeeded.
inline bool RunSql(const std::string& sql)
{
    const std::string command =
        "mariadb --no-defaults --socket=\"$(readlink '" + Folder() + "/socket')\" -uroot jdfdb -e \"" + sql + "\"";
    return std::system(command.c_str()) == 0;
}

// Empties every table and sets the id counters back to 0.
inline bool ResetTables()
{
    return RunSql("DELETE FROM JDFTICKET; DELETE FROM CONTENT; DELETE FROM STATSSUBS; DELETE FROM SERVER;"
                  " DELETE FROM DEVICE; UPDATE MAXID SET JDFTICKET = 0, CONTENT = 0, STATSSUBS = 0, SERVER = 0;");
}

inline bool Stop()
{
    const std::string command = std::string("bash '") + JOBSTORE_DB_SCRIPT + "' stop '" + Folder() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// Starts the server again on the same port with the same data (and the
// small cache of table pages the test fixture gives it).
inline bool Start()
{
    const std::string command = std::string("MARIADB_BUFFER_POOL=32M bash '") + JOBSTORE_DB_SCRIPT + "' start '" + Folder() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}
} // namespace TestDatabase
