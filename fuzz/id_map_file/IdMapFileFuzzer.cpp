// The id-map files the printer's machine object keeps in its working
// folder ("PrintBridgeData.xml": queue entry ids paired with printer job
// ids; "PrintBridgeMediaData.xml": media product ids paired with printer
// media ids), read when the machine object is made and rewritten as pairs
// are added and removed. The input is the text of both files.

#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "MarloMachine.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace
{

void WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    std::ofstream file(fuzzsupport::WorkFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Configure()
{
    fuzzsupport::SilenceLog();
    fuzzsupport::OpenConfiguration({});
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = Configure();
    (void)configured;
    fuzzsupport::CGuardedInput guard;
    WriteFile("PrintBridgeData.xml", data, size);
    WriteFile("PrintBridgeMediaData.xml", data, size);
    {
        const auto machine = CMarloMachine::GetInstance();
        machine->SaveDataInAdapterFile(4242, L"FUZZ-ENTRY", false);
        machine->SaveDataInMediaFile(7, L"FUZZ-MEDIA", false);
        machine->RemoveJob(4242);
        machine->SaveDataInMediaFile(7, L"FUZZ-MEDIA", true);
    }
    // What was rewritten is read again.
    CMarloMachine::GetInstance();
    return 0;
}
