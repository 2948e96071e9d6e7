/*
 * Checks how the job auditor turns rip and print events into PhaseTime audits, and that a failed
 * audit changes neither the row nor the stored ticket. Most of it is table driven: each case sends
 * its events one after another through the same row, and Audits() shortens the resulting pool to
 * strings for comparison. The other tests cover tickets that cannot be audited, a missing
 * controller or handle, an outdated row, a database that refuses the write, and several threads
 * sharing one auditor.
 */
#include "AuditorDatabase.h"
#include "LogCapture.h"
#include "TestDatabase.h"

#include <thread>
#include <vector>

using namespace JDF;

namespace
{
// Event times are small offsets from this second. TimeOf() depends on the current time being at
// least 1000 seconds away from it.
const time_t T0 = 1700000000;

// An event record in short: times as seconds after T0 (0: not set).
struct SEvent
{
    // The cases fill these members by position, so their order must stay. For example {0, 0, 10,
    // 20} is a print start at 10 and a print end at 20 without rip times.
    int ripStart = 0;
    int ripEnd = 0;
    int printStart = 0;
    int printEnd = 0;
    bool progress = false;
    int status = -1;
    int copies = 0;
};

// Offset 0 gives the unset date and not T0 itself, so events have to begin at 1 or later.
MyDate At(int offset)
{
    return MyDate(offset == 0 ? 0 : T0 + offset);
}

// Sets only the times, progress, status and copies; the rest keeps the record's defaults.
CDeviceJobEventInfo Record(const SEvent& event)
{
    CDeviceJobEventInfo info;
    info.dtRipStart = At(event.ripStart);
    info.dtRipEnd = At(event.ripEnd);
    info.dtPrintStart = At(event.printStart);
    info.dtPrintEnd = At(event.printEnd);
    info.bPrintingProgress = event.progress;
    info.nDeviceJobStatus = event.status;
    info.nCopyCount = event.copies;
    return info;
}

// A time attribute in short: "-" missing, its offset from T0, or "now"
// for the time the library stamped.
std::wstring TimeOf(const KElement& element, const wchar_t* name)
{
    // Tested first, because an open phase has no End attribute and there would be no date to read.
    if (!element.HasAttribute(name))
        return L"-";
    const time_t seconds = JDFDate(element.GetAttribute(name)).GetSecondsSinceEpoch();
    const time_t offset = seconds - T0;
    // Offsets from 0 to 999 are taken as event times, and anything else reads as "now". A case
    // must therefore keep its times below 1000.
    return offset >= 0 && offset < 1000 ? std::to_wstring(offset) : L"now";
}

// Every audit of the pool in short: a PhaseTime as "kind status start end"
// with " x<copies>" when it counts copies, any other audit by its name.
std::vector<std::wstring> Audits(const JDFAuditPool& pool)
{
    std::vector<std::wstring> audits;
    for (const KElement& audit : pool.GetChildElementVector())
    {
        // Tickets such as combined.jdf bring audits of their own. They are listed by name so that
        // a case also sees that they are kept and that new phases come after them.
        if (audit.GetNodeName() != L"PhaseTime")
        {
            audits.push_back(audit.GetNodeName());
            continue;
        }
        // These hold for each phase of every case, so they are checked here and left out of the
        // short text.
        EXPECT_EQ(audit.GetAttribute(L"AgentName"), L"Connector");
        EXPECT_EQ(audit.GetAttribute(L"AgentVersion"), L"3.1");
        EXPECT_EQ(audit.GetAttribute(L"xmlns:ZQL"), ZQL_NAMESPACE_URI);
        std::wstring text = audit.GetAttribute(L"ZQL:TransType") + L" " + audit.GetAttribute(L"Status") + L" "
                            + TimeOf(audit, L"Start") + L" " + TimeOf(audit, L"End");
        // The copy count is written by progress events only, so its absence in the text is part of
        // what a case checks.
        if (audit.HasAttribute(L"ZQL:CopyCount"))
            text += L" x" + audit.GetAttribute(L"ZQL:CopyCount");
        audits.push_back(text);
    }
    return audits;
}

JDFAuditPool PoolOf(const JDFDoc& doc, const wchar_t* nodeId)
{
    return AuditorDatabaseTest::NodeWithID(doc, nodeId).GetAuditPool();
}

struct SCall
{
    SEvent event;
    // Used where a case gives only the event. The first three kinds of case behaviour do not hang
    // on it, but a resource or accounting reason must be named.
    AUDITFOR reason = AUDITFOR_PRINTING_PROGRESS;
};

struct SPhaseCase
{
    const char* name;
    const char* fixture;
    const wchar_t* node; // ID of the DigitalPrinting node
    std::vector<SCall> calls;
    // The whole pool after the last call, including audits the ticket came with.
    std::vector<std::wstring> audits;
};

// In {{{5}}, {{6}}, {{0, 9}}} three calls follow each other: rip start 5 opens a phase, rip start
// 6 ends it at 6 and opens the next, and rip end 9 closes that one, giving "5 6" and "6 9". Rip
// phases start at the reported time, whereas a print phase starts at the time of the call, so
// print start 10 reads as "now". A print end closes the last phase of either kind. Rip and print
// phases may be open side by side until the job's end.
const SPhaseCase PHASE_CASES[] = {
    {"no time only adds an empty pool", "no_auditpool.jdf", L"n1", {{{}}}, {}},
    {"rip start opens a rip phase", "combined.jdf", L"n2", {{{5}}}, {L"Created", L"Rip InProgress 5 -"}},
    {"rip end closes the last rip phase", "combined.jdf", L"n2",
     {{{5}}, {{6}}, {{0, 9}}},
     {L"Created", L"Rip Stopped 5 6", L"Rip Stopped 6 9"}},
    {"rip end without rip phase changes nothing", "no_auditpool.jdf", L"n1", {{{0, 9}}}, {}},
    {"print start opens in progress whatever the status", "no_auditpool.jdf", L"n1",
     {{{0, 0, 10, 0, false, JDFElement::Status_Completed}}},
     {L"Print InProgress now -"}},
    {"print end closes the last phase", "no_auditpool.jdf", L"n1",
     {{{0, 0, 10, 0, false, JDFElement::Status_Completed}}, {{0, 0, 0, 20}}},
     {L"Print Stopped now 20"}},
    {"print end after a rip open closes the rip phase", "no_auditpool.jdf", L"n1",
     {{{5}}, {{0, 0, 0, 20}}},
     {L"Rip Stopped 5 20"}},
    {"a progress event skips the rip and counts copies", "no_auditpool.jdf", L"n1",
     {{{5, 0, 10, 20, true, 6, 7}}},
     {L"Print InProgress now - x7"}},
    {"a progress event without a phase counts nothing", "no_auditpool.jdf", L"n1", {{{0, 0, 0, 0, true, 6, 7}}}, {}},
    // Phases of a kind follow each other: a new one ends the open one.
    {"the same print start twice gives two phases, the first ended by the second", "no_auditpool.jdf", L"n1",
     {{{0, 0, 10}}, {{0, 0, 10}}},
     {L"Print Stopped now now", L"Print InProgress now -"}},
    {"resource audited without a resource audit writes nothing", "no_auditpool.jdf", L"n1",
     {{{5}, AUDITFOR_RESOURCE_AUDITED}},
     {}},
    {"resource audited with a resource audit writes", "digitalprinting.jdf", L"n1",
     {{{5}, AUDITFOR_RESOURCE_AUDITED}},
     {L"ResourceAudit", L"Rip InProgress 5 -"}},
    {"other reasons write the phases alike", "no_auditpool.jdf", L"n1",
     {{{1}, static_cast<AUDITFOR>(0)}, {{3}, AUDITFOR_PRINTING_PROGRESS}, {{4}, static_cast<AUDITFOR>(5)}},
     {L"Rip Stopped 1 3", L"Rip Stopped 3 4", L"Rip InProgress 4 -"}},
    // The accounting audit comes with the job's end: no phase stays open.
    {"the job's end closes every open phase at its print end", "no_auditpool.jdf", L"n1",
     {{{0, 0, 10}}, {{5}}, {{0, 0, 10, 30}, AUDITFOR_ACCOUNTING}},
     {L"Print Stopped now now", L"Rip Stopped 5 30", L"Print Stopped now 30"}},
    {"the job's end without a print end closes them now", "no_auditpool.jdf", L"n1",
     {{{1}}, {{2}, AUDITFOR_ACCOUNTING}, {{3}}},
     {L"Rip Stopped 1 2", L"Rip Stopped 2 now", L"Rip InProgress 3 -"}},
};
} // namespace

class PhaseTimeAuditTest : public AuditorDatabaseTest
{
};

TEST_F(PhaseTimeAuditTest, EventsBuildThePhasesOfTheStoredTicket)
{
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    for (const SPhaseCase& test : PHASE_CASES)
    {
        SCOPED_TRACE(test.name);
        // Each case has its own ticket, while its calls share one row, since every event has to
        // find the phases left by the one before.
        TicketTableRecord row = AddTicket(Fixture(test.fixture));
        for (const SCall& call : test.calls)
        {
            CDeviceJobEventInfo info = Record(call.event);
            ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, call.reason), 0);
        }
        const std::wstring stored = StoredJDF(row.m_queueEntryId);
        // The caller's row must hold just what was saved, or the next event would build on an
        // outdated ticket.
        EXPECT_EQ(stored, row.m_jdf);
        const JDFDoc doc = Parse(stored);
        ASSERT_FALSE(doc.isNull());
        const JDFAuditPool pool = PoolOf(doc, test.node);
        // An event without any time still adds a pool to a ticket that had none, so the pool must
        // exist even where no audits are expected.
        ASSERT_FALSE(pool.isNull());
        EXPECT_EQ(Audits(pool), test.audits);
    }
}

// Whatever makes a ticket unusable, the auditor must return -1, log the cause and leave both the
// row and the database alone.
TEST_F(PhaseTimeAuditTest, TicketsThatCannotBeAuditedStayAsTheyWere)
{
    const struct
    {
        const char* name;
        std::wstring jdf;
        const wchar_t* logged;
    } cases[] = {
        {"empty", L"", L"inside CJobAuditor::Init empty jdf string Where to write the audit"},
        {"not XML", L"<JDF ID=\"n1\"", L"inside CJobAuditor::Init Failed to parse the passed jdf"},
        {"no DigitalPrinting node", Fixture("no_digitalprinting.jdf"),
         L"inside CJobAuditor::Init Failed to get the Digital Print Node"},
        // The JDF library refuses to take a JMF root as a JDF node.
        {"not a JDF", L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>",
         L"inside CJobAuditor::WriteJDFAuditInfo Invalid constructor for JDFNode: JMF"},
    };
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TicketTableRecord row = AddTicket(test.jdf);
        const TicketTableRecord before = row;
        // Has a rip start and a print start, so a usable ticket would gain phases from it.
        CDeviceJobEventInfo info = Record({5, 0, 10});
        CLogCapture log;
        // Starts as success, so the -1 expected below can only come from the call.
        int result = 0;
        // A failure must not end the calling thread.
        std::thread caller([&] { result = auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_STATUS_CHANGE); });
        // An exception that left the thread's function would end the whole process. Getting past
        // the join shows that the auditor turned the library's exception into a result, and the
        // result may be read only after it.
        caller.join();
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(log.Contains(test.logged));
        EXPECT_EQ(row.m_jdf, before.m_jdf);
        EXPECT_EQ(StoredJDF(row.m_queueEntryId), before.m_jdf);
    }

    TicketTableRecord row = AddTicket(Fixture("no_auditpool.jdf"));
    CLogCapture log;
    // The ticket itself is fine here, so the missing event record alone causes the failure.
    EXPECT_EQ(auditor.WriteJDFAuditInfo(row, nullptr, AUDITFOR_PRINTING_PROGRESS), -1);
    EXPECT_TRUE(log.Contains(L"inside CJobAuditor::WriteJDFAuditInfo no event record to write the audit from"));
    EXPECT_EQ(StoredJDF(row.m_queueEntryId), Fixture("no_auditpool.jdf"));
}

TEST_F(PhaseTimeAuditTest, WithoutControllerTheTicketGoesOnlyIntoTheRow)
{
    // Without a controller there is nothing to save through. The call still counts as a success
    // and logs an error, and the audit exists only in the caller's row.
    CJobAuditor auditor(nullptr);
    TicketTableRecord row = AddTicket(Fixture("combined.jdf"));
    CDeviceJobEventInfo info = Record({5});
    // Errors only: a job without an Approval node is no error.
    CLogCapture log(1);
    EXPECT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), 0);
    EXPECT_FALSE(log.Contains(L"Failed to get the Approval Node"));
    EXPECT_TRUE(log.Contains(
        L"inside CJobAuditor::WriteJDFAuditInfo mTicketAcsessControllerP == NULL, how to save the node?"));
    // The Created audit is from the ticket and the rip phase is new; the row has both.
    EXPECT_EQ(Audits(PoolOf(Parse(row.m_jdf), L"n2")), (std::vector<std::wstring>{L"Created", L"Rip InProgress 5 -"}));
    EXPECT_EQ(StoredJDF(row.m_queueEntryId), Fixture("combined.jdf"));
}

TEST_F(PhaseTimeAuditTest, ControllerWithoutHandleLeavesTheRowAsItWas)
{
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    TicketTableRecord row = AddTicket(Fixture("combined.jdf"));
    // The controller has no ticket to give a handle for.
    ASSERT_TRUE(Tickets()->RemoveTicket(row.m_queueEntryId));
    // The row still holds a valid ticket, so the JDF parses and the failure comes only from the
    // missing handle.
    CDeviceJobEventInfo info = Record({5});
    EXPECT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), -1);
    // The audits must not stay in the row when they could not be saved.
    EXPECT_EQ(row.m_jdf, Fixture("combined.jdf"));
}

namespace
{
// Counts the handles that read the ticket from the database.
class CReadCountingController : public CJDFTicketAccessController
{
public:
    // Counts first and then does the normal work, so the auditor gets a real handle and the test
    // learns whether it asked for one this way.
    JDFTicketHandle* GetTicketHandle(std::wstring queueEntryId, std::wstring extra) override
    {
        ++m_reads;
        return CJDFTicketAccessController::GetTicketHandle(queueEntryId, extra);
    }
    int m_reads = 0;
};
} // namespace

// The row's ticket spares a read while it is the stored one; a row read
// before another writer's save gets its audits into what that writer
// stored.
TEST_F(PhaseTimeAuditTest, AuditsGoIntoTheStoredTicketWhenTheRowsIsOlder)
{
    CReadCountingController controller;
    CJobAuditor auditor(&controller);
    TicketTableRecord row = AddTicket(Fixture("no_auditpool.jdf"));
    // Copied before the first write, so it keeps the ticket without audits while the database
    // moves on.
    TicketTableRecord older = row;
    CDeviceJobEventInfo info = Record({0, 0, 10});
    ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), 0);
    // The row matched the stored ticket, so its JDF was used without another read.
    EXPECT_EQ(controller.m_reads, 0);

    ASSERT_EQ(auditor.WriteJDFAuditInfo(older, &info, AUDITFOR_PRINTING_PROGRESS), 0);
    // The row no longer matches what is stored, which costs one read. Writing its own JDF instead
    // would have lost the phase saved by the first call.
    EXPECT_EQ(controller.m_reads, 1);
    const std::wstring stored = StoredJDF(row.m_queueEntryId);
    EXPECT_EQ(older.m_jdf, stored);
    // The first phase was written through the other row and is ended by the second, so the audit
    // was built on the stored ticket.
    EXPECT_EQ(Audits(PoolOf(Parse(stored), L"n1")),
              (std::vector<std::wstring>{L"Print Stopped now now", L"Print InProgress now -"}));
}

// A ticket with its audits that the job database does not take is a failed
// audit: the caller hears of it and may write it again later.
TEST_F(PhaseTimeAuditTest, AnAuditTheDatabaseRefusesToStoreFailsAndLeavesTheRowAsItWas)
{
    // Makes the database writable again however the test ends, also when an ASSERT returns early.
    // The setting is global, so later tests would otherwise fail to store their tickets.
    struct SWritable
    {
        ~SWritable() { TestDatabase::RunSql("SET GLOBAL read_only = 0"); }
    } writable;
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    TicketTableRecord row = AddTicket(Fixture("no_auditpool.jdf"));
    const std::wstring before = row.m_jdf;
    CDeviceJobEventInfo info = Record({0, 0, 10});
    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 1"));
    EXPECT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), -1);
    // A row that kept the phase of the failed call would get a second one on the retry.
    EXPECT_EQ(row.m_jdf, before);

    // Lifted here for the retry; the destructor repeats it without effect.
    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 0"));
    EXPECT_EQ(StoredJDF(row.m_queueEntryId), before);
    ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), 0);
    // One phase and not two: the refused call left no trace for the second one to close.
    EXPECT_EQ(Audits(PoolOf(Parse(StoredJDF(row.m_queueEntryId)), L"n1")),
              std::vector<std::wstring>{L"Print InProgress now -"});
}

// The threads share the auditor and the controller but each has its own row, so any state kept
// between calls inside the auditor would mix up the jobs.
TEST_F(PhaseTimeAuditTest, EightThreadsOnOneAuditorEachLeaveTheirJobWithItsOwnAudits)
{
    const int JOBS = 8;
    const int CALLS = 6;
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    std::vector<TicketTableRecord> rows;
    for (int job = 0; job < JOBS; ++job)
        rows.push_back(AddTicket(Fixture("no_auditpool.jdf")));

    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<int> failures(JOBS, 0);
    for (int job = 0; job < JOBS; ++job)
    {
        // The job number is captured by value, because the loop changes it while the threads run;
        // the rest is shared by reference.
        threads.emplace_back([&, job] {
            for (int call = 0; call < CALLS; ++call)
            {
                // Gives each job its own range of times: job 3 uses 31 to 36. The offset is never
                // 0, which would mean no time, and six calls stay below the next job's range, so a
                // phase in the wrong ticket would be noticed.
                CDeviceJobEventInfo info = Record({job * 10 + call + 1});
                failures[job] += auditor.WriteJDFAuditInfo(rows[job], &info, AUDITFOR_PRINTING_PROGRESS) != 0;
            }
        });
    }
    // All threads must be done before the rows and the failure counts are read.
    for (std::thread& thread : threads)
        thread.join();

    for (int job = 0; job < JOBS; ++job)
    {
        SCOPED_TRACE(job);
        EXPECT_EQ(failures[job], 0);
        std::vector<std::wstring> expected;
        // Each phase ended by the next one.
        for (int call = 0; call < CALLS; ++call)
        {
            // Rebuilds the start used in the thread. For job 3 the first phase is "Rip Stopped 31
            // 32" and the last "Rip InProgress 36 -", which no later event closes.
            const int start = job * 10 + call + 1;
            const bool last = call + 1 == CALLS;
            expected.push_back((last ? L"Rip InProgress " : L"Rip Stopped ") + std::to_wstring(start) + L" "
                               + (last ? L"-" : std::to_wstring(start + 1)));
        }
        EXPECT_EQ(Audits(PoolOf(Parse(StoredJDF(rows[job].m_queueEntryId)), L"n1")), expected);
        // The row and the database must agree for each job even after parallel writes.
        EXPECT_EQ(StoredJDF(rows[job].m_queueEntryId), rows[job].m_jdf);
    }
}
