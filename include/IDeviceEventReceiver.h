#pragma once

class IDeviceEvent;

// Where the machine object hands device events, on whatever thread they
// arrive.
class IDeviceEventReceiver
{
public:
    virtual ~IDeviceEventReceiver() = default;
    // Takes ownership of the event and queues it; never waits for its
    // processing. 0.
    virtual int OnDeviceEvent(IDeviceEvent* event) = 0;
};
