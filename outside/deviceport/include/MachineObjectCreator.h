#pragma once

#include "IMachine.h"

#include <string>

class IDeviceEventInterpreter;
class IJDFToJobConverter;
class IJobEventInterpreter;

// Binds the printer adapter's four factories by server type. Made on the
// caller's stack for one call. Only IMachine::ServerType_Marlo has an
// adapter; any other type, or a process without the adapter library, gives
// null and a level-0 log line. What it returns is the caller's to delete.
class CMachineObjectCreator
{
public:
    // The process's one machine object of the adapter.
    IMachine* CreateMachineObject(IMachine::ServerType serverType, std::wstring serverName);
    IJDFToJobConverter* GetJDFToJobConverter(IMachine::ServerType serverType);
    IJobEventInterpreter* GetJobEventInterpreter(IMachine::ServerType serverType);
    IDeviceEventInterpreter* GetDeviceEventInterpreter(IMachine::ServerType serverType);
};
