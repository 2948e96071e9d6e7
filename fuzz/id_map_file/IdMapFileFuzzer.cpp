// The id-map files the printer's machine object keeps in its working
// folder ("PrintBridgeData.xml": queue entry ids paired with printer job
// ids; "PrintBridgeMediaData.xml": media product ids paired with printer
// media ids; IdMapFile.h), read when the machine object is made and
// rewritten as pairs are added and removed. The input is the text of both
// files, each read, then given a pair and rid of it again as the machine
// object does (which reads what the first change wrote). The files alone
// are fuzzed, without the machine object's threads.

#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "IdMapFile.h"
#include "Logger.h"
#include "StringUtils.h"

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

void AddAndRemove(CIdMapFile& map, const SIdPairChange& pair)
{
    map.ReadAll(L"Fill");
    map.Save(pair, L"Add");
    std::vector<int> removed;
    map.Save({pair.text, pair.id, true}, L"Remove", &removed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = Configure();
    (void)configured;
    fuzzsupport::CGuardedInput guard;
    // Only the two files: no copy a damaged file left for an earlier input.
    fuzzsupport::EmptyFolder(fuzzsupport::WorkFolder());
    WriteFile("PrintBridgeData.xml", data, size);
    WriteFile("PrintBridgeMediaData.xml", data, size);
    const std::wstring folder = StringUtils::wstringFromstring(fuzzsupport::WorkFolder());
    Logger* logger = Logger::Initialise();
    AddAndRemove(*CIdMapFile::JobMap(folder, logger), {"FUZZ-ENTRY", 4242, false});
    AddAndRemove(*CIdMapFile::MediaMap(folder, logger), {"FUZZ-MEDIA", 7, false});
    return 0;
}
