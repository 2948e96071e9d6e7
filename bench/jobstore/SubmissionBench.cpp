// What one queue-entry submission costs in the database: AddTicket with a
// full record plus two CONTENT rows through the providers, the same as one
// AddQueueEntry transaction, against the same data written by one
// multi-row INSERT per table.

#include "BenchDatabase.h"
#include "ContentDataProvider.h"
#include "DatabaseConnection.h"
#include "MysqlDatabaseInterface.h"
#include "StringUtils.h"
#include "TicketDataProvider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The benchmarks here share this one connection: the providers reach it through Interface, while
// OneInsertPerTable sends its statements to it directly.
CDatabaseConnection& Connection()
{
    static CDatabaseConnection connection(BenchDatabase::Host(), "quzbe47", "quzbe47");
    return connection;
}

CMysqlDatabaseInterface& Interface()
{
    // Calling Connection here finishes that static first, so it is destroyed after the interface
    // built on it.
    static CMysqlDatabaseInterface sqlInterface(SDatabaseSettings(), Connection());
    return sqlInterface;
}

// 41 characters of opening tag, 4000 of filling and 6 of closing tag make 4047, all ASCII and so
// as many bytes in UTF-8.
const std::wstring JDF = L"<JDF ID=\"n1\" JobID=\"job\" Type=\"Combined\">" + std::wstring(4000, L'x') + L"</JDF>";

// The queue entry id is left unset: ThroughTheProviders reads it from the record after AddTicket,
// and OneInsertPerTable makes a key of its own.
TicketTableRecord Ticket()
{
    TicketTableRecord record;
    record.m_previewCachedFilePath = L"/cache/preview.png";
    record.m_previewRemoteUrl = L"http://front/preview.png";
    record.m_jdf = JDF;
    record.m_holdDeviceId = L"device1";
    record.m_jmfReturnUrl = L"http://front/return";
    record.m_uploadUrl = L"http://front/upload";
    record.m_senderId = L"front";
    // Fixed times keep the written data the same in each iteration.
    record.m_submissionTime = TimeStamp(2026, 12, 14, 10, 0, 0);
    record.m_lastUpdateTime = TimeStamp(2026, 12, 14, 10, 0, 0);
    record.m_queueSubmissionParams = L"<QueueSubmissionParams ReturnJMF=\"http://front/return\"/>";
    record.m_statusMessage = L"Waiting";
    record.m_status = 0;
    record.m_state = 2;
    record.m_jobId = L"job";
    record.m_jobPartId = L"part";
    return record;
}

// The texts derive from run: "r1" gives "cid:r1", "/cache/r1.pdf" and "r1.pdf". OneInsertPerTable
// builds the same values by hand, so a change here has to be repeated there.
ContentTableRecord Content(const std::wstring& queueEntryId, const std::wstring& run)
{
    ContentTableRecord record;
    record.m_runId = run;
    record.m_queueEntryId = queueEntryId;
    record.m_remoteUrl = L"cid:" + run;
    record.m_cachedFilePath = L"/cache/" + run + L".pdf";
    record.m_cacheState = 1;
    record.m_displayName = run + L".pdf";
    record.m_pageCount = 4;
    record.m_fileType = L"application/pdf";
    record.m_cacheDate = TimeStamp(2026, 12, 14, 10, 0, 0);
    return record;
}

void ThroughTheProviders(benchmark::State& state)
{
    CTicketDataProvider tickets(&Interface());
    CContentDataProvider content(&Interface());
    for (auto _ : state)
    {
        // The records are built inside the loop because the calls below fill in the key; a new
        // submission must not start with the key of the last one.
        TicketTableRecord ticket = Ticket();
        ContentTableRecord first = Content(L"", L"r1");
        ContentTableRecord second = Content(L"", L"r2");
        bool done = tickets.AddTicket(&ticket);
        // The content rows take the ticket's key, which is there to read after AddTicket, so this
        // line has to stay between AddTicket and AddRecord.
        first.m_queueEntryId = second.m_queueEntryId = ticket.m_queueEntryId;
        // The short circuit skips the remaining rows once a write has failed.
        done = done && content.AddRecord(&first) && content.AddRecord(&second);
        if (!done)
            state.SkipWithError("submission failed");
    }
}

// The ticket and its content rows in one transaction, as the intake stores
// a submission.
void AsOneQueueEntry(benchmark::State& state)
{
    // Steps without work of their own, so that the time measured is that of AddQueueEntry itself.
    class CNoSteps : public INewQueueEntrySteps
    {
    public:
        void TicketRowWritten(const std::wstring&) override {}
        bool RowsWritten(const std::wstring&) override { return true; }
    } steps;
    CTicketDataProvider tickets(&Interface());
    for (auto _ : state)
    {
        TicketTableRecord ticket = Ticket();
        // The content records go in with an empty queue entry id, since the ticket has no key
        // before the call.
        std::vector<ContentTableRecord> contents = {Content(L"", L"r1"), Content(L"", L"r2")};
        if (!tickets.AddQueueEntry(&ticket, contents, steps))
            state.SkipWithError("submission failed");
    }
}

void OneInsertPerTable(benchmark::State& state)
{
    // The library may call this function several times while it looks for an iteration count. A
    // local that started over would repeat keys already inserted; the static goes on counting,
    // with 1000001 as the first key.
    static int id = 1000000; // keys of their own, across the runs of this function
    // Built once outside the loop, as nothing here changes it; the key is bound separately.
    const TicketTableRecord ticket = Ticket();
    for (auto _ : state)
    {
        const std::string key = std::to_string(++id);
        // Values are matched to columns by position, so the sixteen Bind calls below must keep the
        // order of this list.
        CSqlStatement insert("INSERT INTO JDFTICKET (QENTRYID, JDF, HOLDDEVID, JMFRETURL, PREVIEWCACHEDFILEPATH,"
                             " PREVIEWREMOTEURL, UPLOADURL, SENDERID, SUBTIME, LASTUPDATETIME, QSUBSPARAMS, STATUSMSG,"
                             " STATUS, STATE, JOBID, JOBPARTID) VALUES (");
        insert.Bind(CSqlValue::Text(key));
        // These seven texts fill the columns from JDF to SENDERID. The comma operator runs its
        // left side first, so the separator is in the statement before the value is bound.
        for (const std::wstring* text : {&ticket.m_jdf, &ticket.m_holdDeviceId, &ticket.m_jmfReturnUrl,
                                         &ticket.m_previewCachedFilePath, &ticket.m_previewRemoteUrl,
                                         &ticket.m_uploadUrl, &ticket.m_senderId})
            insert << ", ", insert.Bind(CSqlValue::Text(StringUtils::UTF8FromUni(*text)));
        insert << ", ", insert.Bind(CSqlValue::DateTime(ticket.m_submissionTime.ToSqlText()));
        insert << ", ", insert.Bind(CSqlValue::DateTime(ticket.m_lastUpdateTime.ToSqlText()));
        for (const std::wstring* text : {&ticket.m_queueSubmissionParams, &ticket.m_statusMessage})
            insert << ", ", insert.Bind(CSqlValue::Text(StringUtils::UTF8FromUni(*text)));
        insert << ", ", insert.Bind(CSqlValue::Int(ticket.m_status));
        insert << ", ", insert.Bind(CSqlValue::Int(ticket.m_state));
        // The narrow forms of the m_jobId and m_jobPartId that Ticket sets.
        insert << ", ", insert.Bind(CSqlValue::Text("job"));
        insert << ", ", insert.Bind(CSqlValue::Text("part")) << ")";

        CSqlStatement content("INSERT INTO CONTENT (CONTENTID, QENTRYID, RUN_ID, REMOTEURL, CACFILEPATH, CACHESTAT,"
                              " DISPLAYNAME, NPAGES, FILETYPE, CACHEDATE) VALUES ");
        // Both rows go into one statement: the first opens with "(" and the second with ", (",
        // which gives VALUES (...), (...).
        for (int run = 1; run <= 2; ++run)
        {
            const std::string name = "r" + std::to_string(run);
            content << (run == 1 ? "(" : ", (");
            // Two ids per submission without overlap: id 1000001 gives 2000003 and 2000004, id
            // 1000002 gives 2000005 and 2000006.
            content.Bind(CSqlValue::Int(2 * id + run)) << ", ";
            content.Bind(CSqlValue::Text(key)) << ", ";
            content.Bind(CSqlValue::Text(name)) << ", ";
            content.Bind(CSqlValue::Text("cid:" + name)) << ", ";
            content.Bind(CSqlValue::Text("/cache/" + name + ".pdf")) << ", ";
            content.Bind(CSqlValue::Int(1)) << ", ";
            content.Bind(CSqlValue::Text(name + ".pdf")) << ", ";
            content.Bind(CSqlValue::Int(4)) << ", ";
            content.Bind(CSqlValue::Text("application/pdf")) << ", ";
            // The same moment as the TimeStamp in Content, written as SQL text.
            content.Bind(CSqlValue::DateTime("2026-12-14 10:00:00")) << ")";
        }
        // The ticket row goes first, and the content rows are not sent when it fails.
        if (!Connection().ExecuteSqlQuery(insert, nullptr) || !Connection().ExecuteSqlQuery(content, nullptr))
            state.SkipWithError("insert failed");
    }
}

// One iteration is one submission.
BENCHMARK(ThroughTheProviders)->UseRealTime()->Unit(benchmark::kMillisecond);
// Wall-clock time, so that waiting for the server counts; the three registrations share the unit
// to keep their figures comparable.
BENCHMARK(AsOneQueueEntry)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneInsertPerTable)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Both tables are emptied and the MAXID counters set back once, before the first benchmark.
    // Nothing is deleted between the benchmarks, so the later ones insert into tables that already
    // hold the rows of the earlier ones.
    return BenchDatabase::RunBenchmarks(argc, argv, "DELETE FROM JDFTICKET; DELETE FROM CONTENT; UPDATE MAXID SET JDFTICKET = 0, CONTENT = 0");
}
