// The test printer's factories, under the names the machine object creator
// looks up in the process.

#include "IJDFToJobConverter.h"
#include "MachineFactories.h"
#include "TestPrinter.h"

IMachine* CreateMarloMachine(const wchar_t* serverName)
{
    if (!CTestPrinter::Instance().m_machineAvailable)
        return nullptr;
    return new CTestMachine(serverName ? serverName : L"");
}

IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    return nullptr;
}

IJobEventInterpreter* CreateMarloJobInterpreter()
{
    return new CTestJobInterpreter;
}

IDeviceEventInterpreter* CreateMarloDeviceInterpreter()
{
    return new CTestDeviceInterpreter;
}
