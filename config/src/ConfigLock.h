#pragma once

// The one lock of the configuration store: every read, write, flush and
// reload of the store and every fill of a folder cache holds it. It is
// recursive because named settings and folders are built on the generic
// operations.

#include <mutex>

std::recursive_mutex& ConfigStoreMutex();

using ConfigStoreLock = std::lock_guard<std::recursive_mutex>;
