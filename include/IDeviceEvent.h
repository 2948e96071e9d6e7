#pragma once

// A printer device event as the machine object hands it to the event
// monitor; whoever takes it deletes it through this interface.
class IDeviceEvent
{
public:
    virtual ~IDeviceEvent() = default;
};
