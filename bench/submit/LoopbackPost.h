#pragma once

#include <string>

// Sends head and body to 127.0.0.1:port on a new connection and reads the
// answer until the server closes the connection. False when the connection
// failed; answer then holds what arrived.
bool PostOverLoopback(int port, const std::string& head, const std::string& body, std::string& answer);

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

// A socket listening on a free port of 127.0.0.1, which goes to port; -1
// when there is none.
int ListenOnLoopback(int& port);
