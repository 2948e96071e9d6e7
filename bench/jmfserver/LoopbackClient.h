#pragma once

// Plain loopback TCP for the HTTP benchmarks' clients.

#include <string>

namespace LoopbackClient
{
// A connection to the port on 127.0.0.1 without send delay; -1 when none.
int Connect(int port);
// False when the connection ended before every byte went out.
bool SendAll(int s, const std::string& bytes);
// A port on 127.0.0.1 free at the time of the call.
int FreePort();
} // namespace LoopbackClient
