#pragma once

// A printer job event as the machine object hands it to the event monitor;
// whoever takes it deletes it through this interface.
class IDeviceJobEvent
{
public:
    virtual ~IDeviceJobEvent() = default;
};
