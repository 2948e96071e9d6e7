#pragma once

#include <string>

// Queries an event pre-processor may ask. Nothing gives them a meaning
// beyond their names.
class IEventProcessorDataprovider
{
public:
    virtual ~IEventProcessorDataprovider() = default;
    virtual bool IsJobExisting(std::wstring, int) = 0;
    virtual bool IsDeviceConfigured(int) = 0;
    virtual bool ChangeJobDeviceIndex(std::wstring, int) = 0;
    virtual bool GetJobQId(std::wstring, int, int*) = 0;
    virtual bool UpdateDeviceJobId(int, std::wstring) = 0;
};
