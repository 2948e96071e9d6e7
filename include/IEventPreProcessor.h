#pragma once

class IDeviceJobEvent;
class IEventProcessorDataprovider;

// An optional step an event interpreter may offer; the receivers call it
// with their data provider and 0 before the interpretation.
class IEventPreProcessor
{
public:
    virtual ~IEventPreProcessor() = default;
    virtual int PreProcessEvent(IDeviceJobEvent* event, IEventProcessorDataprovider* provider, int) = 0;
};
