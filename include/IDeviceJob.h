#pragma once

#include <string>

// A job converted for the printer.
class IDeviceJob
{
public:
    virtual ~IDeviceJob() = default;
    virtual int GetJobAttributes(std::wstring& name, std::wstring& value) = 0;
    virtual int SetJobAttributes(std::wstring& name, std::wstring& value) = 0;
    // The printer job id, 0 before the import.
    virtual int GetDeviceJobId() = 0;
    virtual std::wstring GetDeviceId() = 0;
    virtual void SetDeviceId(std::wstring& deviceId) = 0;
};
