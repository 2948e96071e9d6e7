// What reading the subscriptions of a job's signal costs, for an entry with
// 1 and with 50 subscriptions among a few thousand rows: the provider's
// read, against the same SELECT through the bare connector (server time
// and transfer, of every column and of the columns a signal needs).

#include "BenchDatabase.h"
#include "ConnectorDevice.h"
#include "MysqlDatabaseInterface.h"
#include "StatusSubDataProvider.h"

#include <benchmark/benchmark.h>
#include <cppconn/connection.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>

#include <memory>
#include <string>

namespace
{
const std::string SENDER = "Bench Front";

using BenchDatabase::BareConnection;
using BenchDatabase::Interface;

// The entry whose subscriptions the benchmark reads: "one" has one, "fifty"
// fifty copies of one row.
std::string EntryOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? "one" : "fifty";
}

TicketTableRecord Entry(const benchmark::State& state)
{
    const std::string entry = EntryOf(state);
    TicketTableRecord record;
    record.m_queueEntryId = std::wstring(entry.begin(), entry.end());
    record.m_senderId = std::wstring(SENDER.begin(), SENDER.end());
    record.m_jobId = L"job-" + record.m_queueEntryId;
    record.m_jobPartId = L"part";
    return record;
}

void Found(benchmark::State& state, size_t rows)
{
    if (rows != static_cast<size_t>(state.range(0)))
        state.SkipWithError("unexpected row count");
}

void ProviderRead(benchmark::State& state)
{
    CStatusSubDataProvider provider(&Interface());
    const TicketTableRecord entry = Entry(state);
    for (auto _ : state)
    {
        std::vector<StatusSubTableRecord> records;
        provider.GetJobSignalRecords(CONNECTOR_DEVICE_ID, GLOBAL_SUBSCRIPTION_ID, entry, records);
        Found(state, records.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The provider's WHERE clause for the entry, on the given columns.
void BareSelect(benchmark::State& state, const std::string& columns)
{
    std::unique_ptr<sql::PreparedStatement> statement(BareConnection().prepareStatement(
        "SELECT " + columns +
        " FROM STATSSUBS WHERE ( DEVICEID = ? AND QENTRYID = ? AND SENDERID = ? ) OR ( QENTRYID = ? AND SENDERID = ? "
        "AND JOBID = ? AND JOBPARTID = ? )"));
    const std::string entry = EntryOf(state);
    for (auto _ : state)
    {
        statement->setString(1, "ZQL DOR Urezizezo");
        statement->setString(2, "-1");
        statement->setString(3, SENDER);
        statement->setString(4, entry);
        statement->setString(5, SENDER);
        statement->setString(6, "job-" + entry);
        statement->setString(7, "part");
        std::unique_ptr<sql::ResultSet> rows(statement->executeQuery());
        const unsigned count = rows->getMetaData()->getColumnCount();
        size_t found = 0;
        while (rows->next())
        {
            ++found;
            for (unsigned i = 1; i <= count; ++i)
                benchmark::DoNotOptimize(rows->getString(i));
        }
        Found(state, found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareSelectEveryColumn(benchmark::State& state)
{
    BareSelect(state, "*");
}

void BareSelectSignalColumns(benchmark::State& state)
{
    BareSelect(state, "ID, URL, STATSUBS, DEVICEID, QENTRYID, JOBID, JOBPARTID, JOBDETAIL, SENDERID");
}

BENCHMARK(ProviderRead)->Arg(1)->Arg(50)->UseRealTime();
BENCHMARK(BareSelectEveryColumn)->Arg(1)->Arg(50)->UseRealTime();
BENCHMARK(BareSelectSignalColumns)->Arg(1)->Arg(50)->UseRealTime();

// A few thousand job subscriptions of other entries and front ends, global
// ones of other front ends, and the two entries read. Row sizes as the
// connector stores them: a stored query, the last signal and an answer.
const char* const SETUP =
    "DELETE FROM STATSSUBS;"
    "INSERT INTO STATSSUBS (ID, REFID, URL, STATSUBS, LASTSIG, LASTUPDATE, DEVDETLEVEL, JOBDETAIL, QUEUEINFO,"
    " EMPLOYEINFO, DEVICEID, QENTRYID, JOBID, JOBPARTID, REPEATSTEP, REPEATTIME, RESPONSE, SENDERID,"
    " LASTSIGSENDSTATUS)"
    " SELECT seq, CONCAT('Q', seq), CONCAT('http://front', seq MOD 20, '.example:8080/jmf/signals'),"
    " CONCAT('<Query ID=', REPEAT('q', 700), '/>'), CONCAT('<JMF ', REPEAT('s', 1100), '/>'), NOW(), 'Brief', 'Full',"
    " 1, 0, CASE WHEN seq <= 100 THEN 'ZQL DOR Urezizezo' ELSE 'device1' END,"
    " CASE WHEN seq <= 100 THEN '-1' WHEN seq <= 3100 THEN CONCAT('qe', seq) WHEN seq = 3101 THEN 'one' ELSE 'fifty' END,"
    " CASE WHEN seq <= 100 THEN NULL WHEN seq <= 3100 THEN CONCAT('job-qe', seq) WHEN seq = 3101 THEN 'job-one'"
    " ELSE 'job-fifty' END,"
    " CASE WHEN seq <= 100 THEN NULL ELSE 'part' END, 0, NULL, CONCAT('<JMF ', REPEAT('r', 400), '/>'),"
    " CASE WHEN seq > 3100 THEN 'Bench Front' ELSE CONCAT('front', seq MOD 20) END, 1"
    " FROM seq_1_to_3151;"
    "UPDATE MAXID SET STATSSUBS = 3151;";
} // namespace

int main(int argc, char** argv)
{
    return BenchDatabase::RunBenchmarks(argc, argv, SETUP);
}
