// A QueueStatus query for a device holding 10,000 queue entries (each with
// a 4 kB JDF), interpreted into its response text (from the entries kept
// in memory, and after a write of the table, which makes them read again),
// against the one database query that lists the same rows, and against
// reading the rows one by one as a reference.
#include "BenchDatabase.h"
#include "DataAccessProvider.h"
#include "DatabaseConnection.h"
#include "JMFInterpreter.h"
#include "JMFIntake.h"
#include "MysqlDatabaseInterface.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int ENTRY_COUNT = 10000;
const char* const DEVICE = "BenchPrinter";

const std::string SETUP_SQL =
    "DELETE FROM JDFTICKET; DELETE FROM DEVICE;"
    " INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX, DISPLAYNAME, SUBURL)"
    " VALUES ('BenchPrinter', 1, 0, 'Bench', 'http://127.0.0.1:8010/jc/BenchPrinter');"
    " INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, JDF, STATE, STATUS, JOBID, JOBPARTID, SENDERID)"
    " SELECT seq, 'BenchPrinter', REPEAT('x', 4000), 2, 1, CONCAT('job-', seq), 'part-1', 'bench'"
    " FROM seq_1_to_" + std::to_string(ENTRY_COUNT) + ";";

const JDF::WString QUERY(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"Bench\" Version=\"1.3\">"
                         L"<Query ID=\"Q1\" Type=\"QueueStatus\"/></JMF>");

// The job database of the process, on the benchmark's server.
void UseBenchDatabase()
{
    static const bool done = [] {
        SDatabaseSettings settings;
        settings.host = BenchDatabase::Host();
        return CMysqlDatabaseInterface::CreateInstance(settings) != nullptr;
    }();
    (void)done;
}

// state.range(0): 1 when each answer follows a write of a queue entry.
void QueueStatusAnswer(benchmark::State& state)
{
    UseBenchDatabase();
    CJMFIntake intake(nullptr, nullptr, nullptr);
    CJMFInterpreter interpreter(&intake);
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    for (auto _ : state)
    {
        if (state.range(0))
        {
            state.PauseTiming();
            tickets->UpdateTicketStatusMsg(L"1", L"Waiting");
            state.ResumeTiming();
        }
        std::wstring deviceID = L"BenchPrinter";
        JDF::WString query = QUERY;
        std::wstring response;
        if (!interpreter.InterpretJMFMessage(deviceID, query, response, false, JDF::WString(), nullptr, nullptr) ||
            response.find(L"QueueSize=\"" + std::to_wstring(ENTRY_COUNT) + L"\"") == std::wstring::npos)
            state.SkipWithError("no queue of all entries");
        benchmark::DoNotOptimize(response);
    }
    state.SetItemsProcessed(state.iterations());
}

void OneQueryForTheSameRows(benchmark::State& state)
{
    UseBenchDatabase();
    CDatabaseConnection* connection = CDatabaseConnection::GetInstance(BenchDatabase::Host(), "quzbe47", "quzbe47");
    for (auto _ : state)
    {
        CSqlStatement select("SELECT QENTRYID, JOBID, JOBPARTID, STATE FROM JDFTICKET WHERE HOLDDEVID = ");
        select.Bind(CSqlValue::Text(DEVICE));
        CSqlRows rows;
        if (!connection->ExecuteSqlQuery(select, &rows) || rows.rows.size() != ENTRY_COUNT)
            state.SkipWithError("rows not read");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
}

// Every row read whole on its own, as a per-entry answer would.
void RowByRowReads(benchmark::State& state)
{
    UseBenchDatabase();
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    for (auto _ : state)
    {
        size_t read = 0;
        for (const std::wstring& id : tickets->GetAllQueueEntryIds(L"BenchPrinter"))
        {
            TicketTableRecord row;
            read += tickets->GetTicketRecord(id, &row) ? 1 : 0;
        }
        if (read != ENTRY_COUNT)
            state.SkipWithError("rows not read");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(QueueStatusAnswer)->ArgName("afterWrite")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneQueryForTheSameRows)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RowByRowReads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    return BenchDatabase::RunBenchmarks(argc, argv, SETUP_SQL);
}
