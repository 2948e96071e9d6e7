#pragma once

#include <string>

// The process's current working directory (any length); "." when it cannot
// be read, so that names joined to it still stay relative to it.
std::string CurrentWorkingDirectory();
