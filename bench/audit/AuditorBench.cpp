// WriteJDFAuditInfo calls per second on a 200 KB ticket (parse, phase time,
// save through the ticket access controller, write back into the row),
// against parsing and writing the same ticket with the JDF kit plus one
// UPDATE of its text, in one run. The tickets live in a private MariaDB.

#include "BenchDatabase.h"
#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "JDFTicketAccessController.h"
#include "JobAuditor.h"
#include "Logger.h"
#include "jdf/JDFParser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace
{
const size_t TICKET_SIZE = 200 * 1024;

// A DigitalPrinting node with one open Print phase and media resources
// until the text reaches the size.
std::wstring MakeTicket()
{
    std::wstring resources;
    for (int media = 0; resources.size() < TICKET_SIZE; ++media)
    {
        const std::wstring id = std::to_wstring(media);
        resources += L"    <Media ID=\"M" + id + L"\" Class=\"Consumable\" Status=\"Available\" MediaType=\"Paper\""
                     L" ProductID=\"PR-" + id + L"\" DescriptiveName=\"Coated paper, 90 g/m2, sheet " + id +
                     L"\" Dimension=\"841.89 1190.55\" Thickness=\"110\" MediaUnit=\"Sheet\"/>\n";
    }
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J1\""
           L" JobPartID=\"P1\" Status=\"InProgress\" Version=\"1.3\">\n  <ResourcePool>\n" + resources +
           L"  </ResourcePool>\n  <ResourceLinkPool><MediaLink rRef=\"M0\" Usage=\"Input\"/></ResourceLinkPool>\n"
           L"  <AuditPool><PhaseTime ID=\"p1\" Status=\"InProgress\" Start=\"2024-01-02T10:00:00+00:00\""
           L" TimeStamp=\"2024-01-02T10:00:00+00:00\"/></AuditPool>\n</JDF>\n";
}

TicketTableRecord AddTicket(const std::wstring& jdf)
{
    TicketTableRecord row;
    row.m_jdf = jdf;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->AddTicket(&row);
    return row;
}

void WriteJDFAuditInfo(benchmark::State& state)
{
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    TicketTableRecord row = AddTicket(MakeTicket());
    // A print end closes the open phase: the ticket keeps its size.
    CDeviceJobEventInfo info;
    info.dtPrintEnd = JDF::MyDate(std::time(nullptr));
    for (auto _ : state)
    {
        if (auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS) != 0)
            state.SkipWithError("the audit was not written");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ticket_bytes"] = static_cast<double>(row.m_jdf.size());
}

void ParseWriteAndUpdate(benchmark::State& state)
{
    const std::wstring ticket = MakeTicket();
    const TicketTableRecord row = AddTicket(ticket);
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    for (auto _ : state)
    {
        JDF::JDFParser parser;
        if (!parser.StringParse(JDF::WString(ticket)) ||
            !tickets->UpdateJDF(row.m_queueEntryId, parser.GetDocument().Write2String()))
            state.SkipWithError("the ticket was not stored");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(WriteJDFAuditInfo)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParseWriteAndUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    std::filesystem::create_directories(AUDITOR_BENCH_WORK_DIR);
    if (chdir(AUDITOR_BENCH_WORK_DIR) != 0 || !ConfigStore::Initialize(L""))
    {
        std::fprintf(stderr, "could not enter the work folder or open its configuration\n");
        return 1;
    }
    Logger::Initialise()->SetLevel(0);
    const int result = BenchDatabase::RunBenchmarks(argc, argv, "DELETE FROM JDFTICKET;", BenchDatabase::UseForJobStore);
    CDataAccessProvider::DeleteInstance();
    ConfigStore::UnInitialize();
    return result;
}
