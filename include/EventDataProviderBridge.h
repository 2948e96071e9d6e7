#pragma once

#include "IEventProcessorDataprovider.h"

// The data provider the event receivers offer a pre-processor: it answers
// false to every query.
class CEventDataProviderBridge : public IEventProcessorDataprovider
{
public:
    bool IsJobExisting(std::wstring, int) override { return false; }
    bool IsDeviceConfigured(int) override { return false; }
    bool ChangeJobDeviceIndex(std::wstring, int) override { return false; }
    bool GetJobQId(std::wstring, int, int*) override { return false; }
    bool UpdateDeviceJobId(int, std::wstring) override { return false; }
};
