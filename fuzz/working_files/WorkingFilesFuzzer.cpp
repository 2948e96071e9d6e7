// The description files the connector reads from its working folder: the
// step list ("jdfproc.xml": the step plug-ins to load) and the table
// description ("datalayer.xml"). The input is the file's text, read as
// each of them.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "Logger.h"
#include "StepListReader.h"
#include "XMLParser.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "working_files: %s\n", what);
    std::abort();
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    std::ofstream file(fuzzsupport::WorkFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool SameKeys(const std::map<int, std::string>& first, const std::map<int, std::string>& second)
{
    if (first.size() != second.size())
        return false;
    for (auto a = first.begin(), b = second.begin(); a != first.end(); ++a, ++b)
    {
        if (a->first != b->first)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Xerces stays set up between inputs: the readers' own set-up and
    // shut-down then only count.
    static const bool prepared = (fuzzsupport::SilenceLog(), xercesc::XMLPlatformUtils::Initialize(), true);
    (void)prepared;
    fuzzsupport::CGuardedInput guard;

    WriteFile("jdfproc.xml", data, size);
    std::vector<std::string> steps;
    ReadStepList(fuzzsupport::WorkFolder() + "/jdfproc.xml", steps, *Logger::Initialise());

    WriteFile("datalayer.xml", data, size);
    XMLParser tables;
    std::multimap<std::string, std::string> entries;
    tables.Parse("TableCount", entries);
    std::map<int, std::string> names;
    std::map<int, std::string> keys;
    tables.FillTicketTypeandPrimaryKey(names, keys);
    // A table is described with both its name and its key, or not at all.
    if (!SameKeys(names, keys))
        Fail("a table with a name and no key, or a key and no name");
    return 0;
}
