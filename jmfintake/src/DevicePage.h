#pragma once

#include <string>
#include <vector>

// One line of the device page, texts in UTF-8.
struct SDevicePageLine
{
    std::string deviceID;
    std::string jmfURL;
};

// The HTML page that lists the devices, in the order given.
std::string BuildDevicePage(const std::string& integrationVersion, const std::vector<SDevicePageLine>& devices);
