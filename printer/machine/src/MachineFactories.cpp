// The adapter's factories, found by the machine object creator under their
// typed names.

#include "MachineFactories.h"

#include "DeviceEventInterpreter.h"
#include "JDFToMarloJobConverter.h"
#include "JobEventInterpreter.h"
#include "MarloMachineHandle.h"

// Hands out the adapter's objects as interface pointers, each made with new. The machine itself
// comes from GetInstance and is only wrapped in a handle, which MarloMachineOf opens again.
IMachine* CreateMarloMachine(const wchar_t*)
{
    return new CMarloMachineHandle(CMarloMachine::GetInstance());
}

IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    return new CJDFToMarloJobConverter;
}

IJobEventInterpreter* CreateMarloJobInterpreter()
{
    return new CJobEventInterpreter;
}

IDeviceEventInterpreter* CreateMarloDeviceInterpreter()
{
    return new CDeviceEventInterpreter;
}

CMarloMachine* MarloMachineOf(IMachine* machine)
{
    if (auto* handle = dynamic_cast<CMarloMachineHandle*>(machine))
        return handle->Machine();
    // Without a handle the pointer may be the machine itself; otherwise the result is null.
    return dynamic_cast<CMarloMachine*>(machine);
}
