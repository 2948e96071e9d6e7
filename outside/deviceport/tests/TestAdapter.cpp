// A stand-in printer adapter library: exports the four factories under the
// names libprintbridge exports them, each making an object that says where
// it came from.

#include "IDeviceEventInterpreter.h"
#include "IJDFToJobConverter.h"
#include "IJobEventInterpreter.h"
#include "IMachine.h"
#include "MachineFactories.h"
#include "NullMachine.h"

namespace
{
// Takes the rest of its behaviour from CNullMachine and overrides only what is needed to recognise
// it.
class CTestMachine : public CNullMachine
{
public:
    // A null name becomes an empty text, because a std::wstring must not be built from a null
    // pointer.
    explicit CTestMachine(const wchar_t* serverName) : m_serverName(serverName ? serverName : L"") {}

    // Tells the test which adapter made it and for which server.
    std::wstring GetQueueEntryId(int) override { return L"test adapter for " + m_serverName; }
    // Reports success but leaves the output arguments as the caller set them.
    bool GetJobStatus(std::wstring&, int&, std::wstring&) override { return true; }

private:
    // Must be a copy: the creator passes c_str() of a string that is destroyed when its call
    // returns.
    std::wstring m_serverName;
};

class CTestConverter : public IJDFToJobConverter
{
public:
    IDeviceJob* ConvertJDFToMachineJob(JDF::JDFNode&, std::wstring, std::wstring, bool, bool, ContentFileMap&,
                                       std::wstring) override
    {
        return nullptr;
    }
    IMachineResources* ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams&) override { return nullptr; }
};

class CTestJobInterpreter : public IJobEventInterpreter
{
public:
    void Init(IMachine*) override {}
    IEventPreProcessor* GetEventPreProcessor() override { return nullptr; }
    bool DoesEventNeedHandling(IDeviceJobEvent*) override { return true; }
    // Reports the event as interpreted without calling the dispatcher or filling in the event
    // info.
    bool InterpretEvent(IDeviceJobEvent*, IJobEventDispatcher*, CDeviceJobEventInfo*) override { return true; }
    IDeviceJobEvent* GetMachineJobEvent(IDeviceJob*, std::wstring&) override { return nullptr; }
};

class CTestDeviceInterpreter : public IDeviceEventInterpreter
{
public:
    void Init(IMachine*) override {}
    IEventPreProcessor* GetEventPreProcessor() override { return nullptr; }
    bool DoesEventNeedHandling(IDeviceEvent*) override { return true; }
    bool InterpretEvent(IDeviceEvent*, IDeviceEventDispatcher*, CDeviceEventInfo*) override { return true; }
};
} // namespace

// The name and parameter types fix the exported symbol, which the creator looks up as text: 18
// letters of name, then PKw for const wchar_t*. Changing either makes the lookup fail at run time,
// not at link time.
IMachine* CreateMarloMachine(const wchar_t* serverName)
{
    return new CTestMachine(serverName);
}

// Takes no parameters, so its symbol ends in v after the 28 letters of the name.
IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    return new CTestConverter;
}

IJobEventInterpreter* CreateMarloJobInterpreter()
{
    return new CTestJobInterpreter;
}

IDeviceEventInterpreter* CreateMarloDeviceInterpreter()
{
    return new CTestDeviceInterpreter;
}
