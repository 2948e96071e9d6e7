// Load and save of a 2,000-key XML ticket file through the file ticket,
// against pugixml parsing and writing the same bytes without the ticket
// layer. Both saves write a temporary file, flush it to the disk and
// rename it over the old one.
//
// Run: build/bin/tktstore_xml_bench

#include "ticket/STicket.h"
#include "ticket/TicketAccessApi.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
const int KEY_COUNT = 2000;
const std::string FILE_NAME = "tktstore_xml_bench.xml";

// 2,000 keys in 40 sections: ints, doubles and strings, as a configuration.
void WriteBenchFile()
{
    HSTICKET_ACCESS ticket = STICKET::Create(FILE_NAME.c_str());
    const STICKET_MODIFY& modify = *static_cast<const STICKET_MODIFY*>(ticket);
    modify.Clear();
    for (int i = 0; i < KEY_COUNT; ++i)
    {
        const std::string key = "Section" + std::to_string(i % 40) + "/Key" + std::to_string(i);
        switch (i % 3)
        {
        case 0: modify.SetParameter(key.c_str(), i); break;
        case 1: modify.SetParameter(key.c_str(), i * 0.37); break;
        default: modify.SetParameter(key.c_str(), "/srv/connector/value " + std::to_string(i)); break;
        }
    }
    STICKET::Destroy(ticket);
}

void TicketLoad(benchmark::State& state)
{
    WriteBenchFile();
    for (auto _ : state)
    {
        HSTICKET_ACCESS ticket = STICKET::Create(FILE_NAME.c_str());
        benchmark::DoNotOptimize(static_cast<const STICKET_READ*>(ticket)->GetIntParameter("Section0/Key0", -1));
        STICKET::Destroy(ticket);
    }
}
BENCHMARK(TicketLoad)->Unit(benchmark::kMicrosecond);

void PugixmlLoad(benchmark::State& state)
{
    WriteBenchFile();
    for (auto _ : state)
    {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(FILE_NAME.c_str()));
    }
}
BENCHMARK(PugixmlLoad)->Unit(benchmark::kMicrosecond);

void TicketSave(benchmark::State& state)
{
    WriteBenchFile();
    HSTICKET_ACCESS ticket = STICKET::Create(FILE_NAME.c_str());
    const STICKET_MODIFY& modify = *static_cast<const STICKET_MODIFY*>(ticket);
    int round = 0;
    for (auto _ : state)
    {
        modify.SetParameter("Section0/Key0", ++round);
        static_cast<const STICKET_ADMIN*>(ticket)->Flush();
    }
    STICKET::Destroy(ticket);
}
BENCHMARK(TicketSave)->Unit(benchmark::kMicrosecond);

void PugixmlSave(benchmark::State& state)
{
    WriteBenchFile();
    pugi::xml_document document;
    document.load_file(FILE_NAME.c_str());
    const std::string temporary = FILE_NAME + ".tmp";
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        pugi::xml_writer_file writer(file);
        document.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
        std::rename(temporary.c_str(), FILE_NAME.c_str());
    }
}
BENCHMARK(PugixmlSave)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
