// Statements per second of a single-row UPDATE and a keyed SELECT through
// the SQL interface, against the same statements sent through the bare
// connector (as plain text and as a reused prepared statement).

#include "BenchDatabase.h"
#include "MysqlDatabaseInterface.h"

#include <benchmark/benchmark.h>
#include <cppconn/connection.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>
#include <cppconn/statement.h>

#include <cstdio>
#include <memory>

namespace
{
// Must match the QENTRYID '1' of the row main inserts, which the bare statements spell out
// themselves.
const wchar_t* const KEY = L"1";

using BenchDatabase::BareConnection;
using BenchDatabase::Interface;

void InterfaceUpdate(benchmark::State& state)
{
    int32_t value = 0;
    for (auto _ : state)
    {
        // The value changes from one iteration to the next because the server writes nothing for
        // an UPDATE that sets what the row already holds.
        ++value;
        if (!Interface().AddParameter(TT_JDFTICKET, KEY, QV_TEXT, "JDFTICKET.STATE", &value, QV_INT))
            state.SkipWithError("update failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void InterfaceSelect(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh string per iteration keeps the cost of filling an empty one in the measured
        // time.
        std::wstring message;
        if (!Interface().GetParameter(TT_JDFTICKET, KEY, QV_TEXT, "JDFTICKET.STATUSMSG", &message, QV_TEXT))
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
}

void BareTextUpdate(benchmark::State& state)
{
    std::unique_ptr<sql::Statement> statement(BareConnection().createStatement());
    int value = 0;
    // The statement object is reused, but its text is built anew and parsed by the server in each
    // iteration; the first one sends STATE = '1'.
    for (auto _ : state)
        statement->execute("UPDATE JDFTICKET SET STATE = '" + std::to_string(++value) + "' WHERE QENTRYID = '1'");
    state.SetItemsProcessed(state.iterations());
}

void BareTextSelect(benchmark::State& state)
{
    std::unique_ptr<sql::Statement> statement(BareConnection().createStatement());
    for (auto _ : state)
    {
        std::unique_ptr<sql::ResultSet> rows(statement->executeQuery("SELECT STATUSMSG FROM JDFTICKET WHERE QENTRYID = '1'"));
        // The cursor starts ahead of the first row, so next must come before getString, whose
        // columns count from 1.
        rows->next();
        benchmark::DoNotOptimize(rows->getString(1));
    }
    state.SetItemsProcessed(state.iterations());
}

void BarePreparedUpdate(benchmark::State& state)
{
    // Prepared once outside the loop, so that an iteration pays for binding and executing but not
    // for parsing the text.
    std::unique_ptr<sql::PreparedStatement> statement(
        BareConnection().prepareStatement("UPDATE JDFTICKET SET STATE = ? WHERE QENTRYID = ?"));
    int value = 0;
    for (auto _ : state)
    {
        statement->setInt(1, ++value);
        statement->setString(2, "1");
        statement->execute();
    }
    state.SetItemsProcessed(state.iterations());
}

void BarePreparedSelect(benchmark::State& state)
{
    std::unique_ptr<sql::PreparedStatement> statement(
        BareConnection().prepareStatement("SELECT STATUSMSG FROM JDFTICKET WHERE QENTRYID = ?"));
    for (auto _ : state)
    {
        statement->setString(1, "1");
        // The rows are freed at the end of the iteration, before the statement is executed again.
        std::unique_ptr<sql::ResultSet> rows(statement->executeQuery());
        rows->next();
        benchmark::DoNotOptimize(rows->getString(1));
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is used because the thread mostly waits for the server, a separate process whose
// work its own CPU time would leave out. The updates are registered together and then the selects,
// so that the variants to compare stand next to each other in the report.
BENCHMARK(InterfaceUpdate)->UseRealTime();
BENCHMARK(BareTextUpdate)->UseRealTime();
BENCHMARK(BarePreparedUpdate)->UseRealTime();
BENCHMARK(InterfaceSelect)->UseRealTime();
BENCHMARK(BareTextSelect)->UseRealTime();
BENCHMARK(BarePreparedSelect)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The DELETE lets the INSERT start from an empty table. The selects need this row: without it
    // getString would have no row to read, and the updates would match nothing.
    return BenchDatabase::RunBenchmarks(argc, argv, "DELETE FROM JDFTICKET; INSERT INTO JDFTICKET (QENTRYID, STATUSMSG) VALUES ('1', 'ready')");
}
