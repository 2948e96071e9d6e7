/*
 * Checks the run list editor by the three things a change touches: the ticket's stored JDF, the
 * content rows, and the calls the device's machine receives. A test adds a ticket and perhaps
 * content rows, calls Init with the queue entry id, edits, and reads the results back from the
 * database. Init must succeed before a run can be added or removed, and it needs a stored ticket
 * with a hold device.
 */
#include "RunlistEditor.h"

#include "TestMachine.h"

#include "JDFTicketAccessController.h"
#include "JobStoreTestSuite.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

namespace
{
// Given both to the tickets and to the hub, so that the hub finds the monitor for a ticket's
// device.
const wchar_t* const HOLD_DEVICE = L"Dev1";

// Wraps a RunList in a small ticket. The link refers to RL1, so the RunList passed in must carry
// that ID.
std::wstring Ticket(const std::wstring& runList)
{
    return L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J1\""
           L" JobPartID=\"P1\" Status=\"Waiting\" Version=\"1.3\"><ResourcePool>"
           + runList + L"</ResourcePool><ResourceLinkPool><RunListLink rRef=\"RL1\" Usage=\"Input\"/>"
                       L"</ResourceLinkPool></JDF>";
}

// One file, not partitioned.
const std::wstring SINGLE_FILE = Ticket(L"<RunList ID=\"RL1\" Class=\"Parameter\" Status=\"Available\" NPage=\"2\">"
                                        L"<LayoutElement><FileSpec URL=\"file:///jobs/a.pdf\"/></LayoutElement>"
                                        L"</RunList>");
// Partitioned by Run: the outer RunList names the key, and its two children hold a.pdf as run 0
// and b.pdf as run 1.
const std::wstring TWO_RUNS = Ticket(L"<RunList ID=\"RL1\" Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\">"
                                     L"<RunList Run=\"0\"><LayoutElement><FileSpec URL=\"file:///jobs/a.pdf\"/>"
                                     L"</LayoutElement></RunList>"
                                     L"<RunList Run=\"1\"><LayoutElement><FileSpec URL=\"file:///jobs/b.pdf\"/>"
                                     L"</LayoutElement></RunList></RunList>");

class RunlistEditorTest : public CJobStoreTestSuite
{
protected:
    void SetUp() override
    {
        CJobStoreTestSuite::SetUp();
        m_pMachine = std::make_shared<CRunRecordingMachine>();
        // The machine is shared, so the test can read its calls while the monitor hands it out,
        // and can take it from the monitor without losing it.
        m_hub.monitor.pMachine = m_pMachine;
    }

    // Returns the queue entry id that the provider fills in. An empty hold device makes a ticket
    // that Init must refuse.
    std::wstring AddTicket(const std::wstring& jdf, const std::wstring& holdDevice = HOLD_DEVICE)
    {
        TicketTableRecord row;
        row.m_jdf = jdf;
        row.m_holdDeviceId = holdDevice;
        row.m_state = 2;
        EXPECT_TRUE(Tickets()->AddTicket(&row));
        return row.m_queueEntryId;
    }

    // Tickets are added without content rows, so a test that needs a cached file for a run adds
    // the row here.
    void AddContent(const std::wstring& qid, const std::wstring& runId, const std::wstring& path)
    {
        ContentTableRecord row;
        row.m_queueEntryId = qid;
        row.m_runId = runId;
        row.m_cachedFilePath = path;
        EXPECT_TRUE(Content()->AddRecord(&row));
    }

    static IContentDataProvider* Content() { return CDataAccessProvider::GetInstance()->GetContentDataProvider(); }

    // Reads from the database, not from an editor, so an edit that was never stored shows up.
    static std::wstring StoredJDF(const std::wstring& qid)
    {
        std::wstring jdf;
        EXPECT_TRUE(Tickets()->GetJDF(qid, jdf));
        return jdf;
    }

    // Run value and file URL of each Run partition of the stored ticket.
    static std::vector<std::pair<std::wstring, std::wstring>> StoredRuns(const std::wstring& qid)
    {
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(JDF::WString(StoredJDF(qid))));
        // The outer RunList. Its own file does not count as a run: just children with a Run
        // attribute are listed, so an unpartitioned ticket gives an empty result.
        const JDF::KElement root = parser.GetDocument().GetJDFRoot().GetChildByTagName(L"RunList");
        std::vector<std::pair<std::wstring, std::wstring>> runs;
        for (const JDF::KElement& run : root.GetChildrenWithAttribute(L"RunList", L"Run"))
            runs.emplace_back(run.GetAttribute(L"Run"), JDF::JDFRunList(run).GetFileURL());
        return runs;
    }

    static std::vector<std::pair<std::wstring, std::wstring>> ContentRows(const std::wstring& qid)
    {
        std::vector<ContentTableRecord> rows;
        EXPECT_TRUE(Content()->GetRecords(qid, rows));
        std::vector<std::pair<std::wstring, std::wstring>> pairs;
        for (const ContentTableRecord& row : rows)
            pairs.emplace_back(row.m_runId, row.m_cachedFilePath);
        // Sorted so that comparisons do not depend on the order in which the rows come back.
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    CJDFTicketAccessController m_accessController;
    COneDeviceHub m_hub{HOLD_DEVICE};
    std::shared_ptr<CRunRecordingMachine> m_pMachine;
};

using Runs = std::vector<std::pair<std::wstring, std::wstring>>;
} // namespace

TEST_F(RunlistEditorTest, NothingChangesBeforeASuccessfulInit)
{
    // This ticket exists but has no hold device, while the other id matches no ticket. Init has to
    // refuse both.
    std::wstring withoutHoldDevice = AddTicket(SINGLE_FILE, L"");
    std::wstring unknown = L"no-such-entry";
    CRunlistEditor editor(&m_accessController, &m_hub);

    EXPECT_FALSE(editor.AddRun(L"file:///jobs/b.pdf"));
    EXPECT_FALSE(editor.Init(unknown));
    EXPECT_FALSE(editor.Init(withoutHoldDevice));
    // Tried again after the refused Inits, to show that they leave the editor as unusable as
    // before.
    EXPECT_FALSE(editor.AddRun(L"file:///jobs/b.pdf"));
    std::wstring run = L"0";
    EXPECT_FALSE(editor.RemoveRun(run));
    EXPECT_FALSE(editor.RemoveAllRuns());

    // Compares the whole text, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(StoredJDF(withoutHoldDevice), SINGLE_FILE);
    EXPECT_TRUE(ContentRows(withoutHoldDevice).empty());
    EXPECT_TRUE(m_pMachine->calls.empty());
}

TEST_F(RunlistEditorTest, AddRunKeepsTheFirstFileAsRunZeroStoresTheRowAndTellsTheMachine)
{
    std::wstring qid = AddTicket(SINGLE_FILE);
    // The factory returns a bare pointer, which the caller has to own.
    std::unique_ptr<IRunlistEditor> editor(CreateRunlistEditor(&m_accessController, &m_hub));
    ASSERT_TRUE(editor->Init(qid));

    EXPECT_TRUE(editor->AddRun(L"file:///jobs/b.pdf"));

    // The ticket had no partitions before. Adding b.pdf turns the existing a.pdf into run 0 and
    // makes the new file run 1.
    EXPECT_EQ(StoredRuns(qid), (Runs{{L"0", L"file:///jobs/a.pdf"}, {L"1", L"file:///jobs/b.pdf"}}));
    // Just the added run gets a row. None is made for a.pdf, although it has now become run 0.
    EXPECT_EQ(ContentRows(qid), (Runs{{L"1", L"file:///jobs/b.pdf"}}));
    // The machine gets the same run value, 1, that was stored in the ticket.
    EXPECT_EQ(m_pMachine->calls, std::vector<std::wstring>{L"AddRun " + qid + L" file:///jobs/b.pdf 1"});
    // The cast reaches GetRuns on the concrete class, and relies on the factory making a
    // CRunlistEditor.
    EXPECT_EQ(static_cast<CRunlistEditor&>(*editor).GetRuns().size(), 2u);
}

TEST_F(RunlistEditorTest, RemoveRunOfAnUnknownRunWritesNothing)
{
    std::wstring qid = AddTicket(TWO_RUNS);
    // A row for a run that does exist, to show that a refused removal leaves it alone.
    AddContent(qid, L"0", L"/cache/a.pdf");
    CRunlistEditor editor(&m_accessController, &m_hub);
    ASSERT_TRUE(editor.Init(qid));

    std::wstring unknown = L"7";
    EXPECT_FALSE(editor.RemoveRun(unknown));

    // The stored text must be identical, so the refusal has to come before any write.
    EXPECT_EQ(StoredJDF(qid), TWO_RUNS);
    EXPECT_EQ(ContentRows(qid), (Runs{{L"0", L"/cache/a.pdf"}}));
    EXPECT_TRUE(m_pMachine->calls.empty());
}

TEST_F(RunlistEditorTest, RemoveAllRunsStoresTheTicketDeletesTheRowsAndTellsTheMachineOfEach)
{
    std::wstring qid = AddTicket(TWO_RUNS);
    AddContent(qid, L"0", L"/cache/a.pdf");
    AddContent(qid, L"1", L"/cache/b.pdf");
    CRunlistEditor editor(&m_accessController, &m_hub);
    ASSERT_TRUE(editor.Init(qid));

    EXPECT_TRUE(editor.RemoveAllRuns());

    EXPECT_TRUE(StoredRuns(qid).empty());
    EXPECT_TRUE(ContentRows(qid).empty());
    // One call for each removed run, in run order, not a single call for the whole list.
    EXPECT_EQ(m_pMachine->calls, (std::vector<std::wstring>{L"RemoveRun " + qid + L" 0", L"RemoveRun " + qid + L" 1"}));
}

TEST_F(RunlistEditorTest, WithoutAMachineARemovedRunStillLeavesTicketAndRowsButAnswersFalse)
{
    // Empties the monitor's pointer alone. The hub still finds the device's monitor, which now has
    // no machine to give.
    m_hub.monitor.pMachine.reset();
    std::wstring qid = AddTicket(TWO_RUNS);
    AddContent(qid, L"0", L"/cache/a.pdf");
    AddContent(qid, L"1", L"/cache/b.pdf");
    CRunlistEditor editor(&m_accessController, &m_hub);
    ASSERT_TRUE(editor.Init(qid));

    std::wstring first = L"0";
    // False here means that no machine was told, not that nothing changed: ticket and row are
    // already updated, so a caller must not take it as a sign to keep the run.
    EXPECT_FALSE(editor.RemoveRun(first));

    // The remaining run keeps its value 1 and is not renumbered to 0, so it still matches its
    // content row.
    EXPECT_EQ(StoredRuns(qid), (Runs{{L"1", L"file:///jobs/b.pdf"}}));
    EXPECT_EQ(ContentRows(qid), (Runs{{L"1", L"/cache/b.pdf"}}));
}
