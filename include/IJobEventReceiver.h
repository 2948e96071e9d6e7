#pragma once

class IDeviceJobEvent;

// Where the machine object hands job events, on whatever thread they
// arrive.
class IJobEventReceiver
{
public:
    virtual ~IJobEventReceiver() = default;
    // Takes ownership of the event and queues it; never waits for its
    // processing. 0.
    virtual int OnJobEvent(IDeviceJobEvent* event) = 0;
};
