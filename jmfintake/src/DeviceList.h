#pragma once

#include <string>
#include <vector>

// Device ids of the job database, last row first; empty without a device
// provider.
std::vector<std::wstring> ReadAllDeviceIds();

// The device's JMF URL; empty when its row cannot be read.
std::wstring ReadDeviceURL(const std::wstring& deviceID);
