#pragma once

// Resources such as media handed to a printer; the printer adapter reads
// its own implementation back by a run-time type conversion.
class IMachineResources
{
public:
    virtual ~IMachineResources() = default;
};
