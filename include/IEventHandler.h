#pragma once

class IStatusSignalGenerator;

// One job or device event handler, run once on a handler thread.
class IEventHandler
{
public:
    virtual ~IEventHandler() = default;
    // generator may be null. 0.
    virtual int Execute(IStatusSignalGenerator* generator) = 0;
    // Every handler answers false.
    virtual bool Consolidate(IEventHandler* other) = 0;
};
