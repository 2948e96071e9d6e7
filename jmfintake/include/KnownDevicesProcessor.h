#pragma once

#include "DefaultJMFCommandProcessor.h"

// Answers KnownDevices: the Response declares the "ZQL" namespace and
// carries "ZQL:MinIntegrationVer" and "ZQL:MaxIntegrationVer" (the
// "Integration/VersionMin" and "Integration/VersionMax" settings), and a
// DeviceList with one DeviceInfo per device row, the last id of the device
// list first. The query's own parameters are not read. A device table
// that cannot be read is refused with 1, never answered as no devices.
class CKnownDevicesProcessor : public CRequestProcessor
{
public:
    // 0, also after a caught exception of the JDF library.
    int Process(JDF::JDFResponse& response, bool isMime) override;
};
