#pragma once

#include <string>

// What the job database reads from the configuration.
struct SDatabaseSettings
{
    std::string host;               // "DB/IP", e.g. "tcp://127.0.0.1:3306"
    std::string user = "quzbe47";   // "DB/User"
    std::string password = "quzbe47"; // "DB/Password"
    bool gapFilling = false;        // "NewID/Pattern" = 1
    int connections = 8;            // "DB/Connections": the pool's size
    // "DB/KeyFile": key of the stored print-server passwords; a relative
    // name is resolved in the folder of configuration.xml.
    std::string keyFile = "jobstore.key";
};

// The settings from the configuration store; the defaults above for those
// it does not hold (or while it is not open).
SDatabaseSettings ReadDatabaseSettings();
