#include "MachineObjectCreator.h"

#include "Logger.h"

#include <dlfcn.h>

namespace
{
// The factories' exported names (the Itanium C++ mangling of the
// declarations in MachineFactories.h). The adapter library links this one,
// so they are looked up in the process at run time, never linked.
const char* const CREATE_MACHINE = "_Z18CreateMarloMachinePKw";
const char* const CREATE_CONVERTER = "_Z28CreateJDFToMarloJobConverterv";
const char* const CREATE_JOB_INTERPRETER = "_Z25CreateMarloJobInterpreterv";
const char* const CREATE_DEVICE_INTERPRETER = "_Z28CreateMarloDeviceInterpreterv";

// The factory of the adapter for the server type, or null with a log line.
void* FindFactory(IMachine::ServerType serverType, const char* name, const wchar_t* what)
{
    Logger* logger = Logger::Initialise();
    if (serverType != IMachine::ServerType_Marlo)
    {
        logger->Log(0, L"CMachineObjectCreator: no printer adapter for server type %d, no %s",
                    static_cast<int>(serverType), what);
        return nullptr;
    }
    void* factory = dlsym(RTLD_DEFAULT, name);
    if (!factory)
        logger->Log(0, L"CMachineObjectCreator: the printer adapter is not loaded in this process, no %s", what);
    return factory;
}

// Calls the factory; an exception of the adapter stays here.
template <typename Result, typename... Args>
Result* Call(void* factory, const wchar_t* what, Args... args)
{
    if (!factory)
        return nullptr;
    try
    {
        return reinterpret_cast<Result* (*)(Args...)>(factory)(args...);
    }
    catch (...)
    {
        Logger::Initialise()->Log(0, L"CMachineObjectCreator: the printer adapter failed to make a %s", what);
        return nullptr;
    }
}
} // namespace

IMachine* CMachineObjectCreator::CreateMachineObject(IMachine::ServerType serverType, std::wstring serverName)
{
    const wchar_t* what = L"machine object";
    return Call<IMachine>(FindFactory(serverType, CREATE_MACHINE, what), what, serverName.c_str());
}

IJDFToJobConverter* CMachineObjectCreator::GetJDFToJobConverter(IMachine::ServerType serverType)
{
    const wchar_t* what = L"job converter";
    return Call<IJDFToJobConverter>(FindFactory(serverType, CREATE_CONVERTER, what), what);
}

IJobEventInterpreter* CMachineObjectCreator::GetJobEventInterpreter(IMachine::ServerType serverType)
{
    const wchar_t* what = L"job event interpreter";
    return Call<IJobEventInterpreter>(FindFactory(serverType, CREATE_JOB_INTERPRETER, what), what);
}

IDeviceEventInterpreter* CMachineObjectCreator::GetDeviceEventInterpreter(IMachine::ServerType serverType)
{
    const wchar_t* what = L"device event interpreter";
    return Call<IDeviceEventInterpreter>(FindFactory(serverType, CREATE_DEVICE_INTERPRETER, what), what);
}
