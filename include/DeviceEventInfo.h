#pragma once

// Devices as they travel through the event monitor. Plain data, compiled
// inline into its users.

#include <cstdint>
#include <string>
#include <utility>

// One device event. -1 and an empty text mean "no new value".
class CDeviceEventInfo
{
public:
    std::wstring strDeviceID;
    std::wstring strDevCaps;
    int32_t nDeviceCondition = -1;
    int32_t nDeviceOperationMode = -1;
    int32_t nDeviceStatus = -1;
    std::wstring strStatusMsg;         // each state text preceded by "|"
    std::wstring strExtraDeviceStatus; // the printer state as one word
};

// A device and the print server it belongs to. Carries the print server's
// login password in clear: never log or print a CDevice.
class CDevice
{
public:
    // Note the order: the server type follows the three login texts.
    CDevice(std::wstring deviceId, int deviceIndex, std::wstring serverName, std::wstring loginUserName,
            std::wstring loginPassword, int serverType, std::wstring serialNo, std::wstring version)
        : strDeviceID(std::move(deviceId)), nDeviceIndex(deviceIndex), nServerType(serverType),
          strServerName(std::move(serverName)), strLoginUserName(std::move(loginUserName)),
          strLoginPassword(std::move(loginPassword)), strSerialNo(std::move(serialNo)), strVersion(std::move(version))
    {
    }

    std::wstring strDeviceID;
    std::wstring strDevCaps; // set afterwards by whoever has it
    int32_t nDeviceIndex;
    int32_t nServerType;
    std::wstring strServerName;
    std::wstring strLoginUserName;
    std::wstring strLoginPassword;
    std::wstring strSerialNo;
    std::wstring strVersion;
};
