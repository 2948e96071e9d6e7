/*
 * Tests audit pools and the document, resource and link calls used around them. Most tests parse a
 * small ticket, often through PoolOf, change it through typed handles and check the attributes
 * that result. Some go further: one forks to compare IDs made by two processes, another writes a
 * pool's document out and parses it again. Lookups that find nothing are expected to give null
 * handles, while linking a null resource is expected to throw.
 */
#include "jdf/JDFAudit.h"
#include "jdf/JDFParser.h"
#include "jdf/JDFResourceKinds.h"
#include "jdf/JMFAnswers.h"
#include "jdf/Namespaces.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace JDF;

namespace
{
// The parser is destroyed on return, so the tests rely on the pool handle alone to keep its tree.
// A ticket without an AuditPool gets one here.
JDFAuditPool PoolOf(const char* text)
{
    JDFParser parser;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(parser.StringParse(text));
    return parser.GetDocument().GetJDFRoot().GetCreateAuditPool();
}

// The PhaseTime elements stand apart, with other audits between them, so selection must skip over
// those. p1 and p3 agree in A and Status while p2 differs in both, which lets a filter match some
// or none.
const char* const AUDITED = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\">"
                            "<AuditPool>"
                            "<PhaseTime ID=\"p1\" Status=\"InProgress\" A=\"1\"/>"
                            "<Created ID=\"c1\"/>"
                            "<PhaseTime ID=\"p2\" Status=\"Stopped\" A=\"2\"/>"
                            "<ResourceAudit ID=\"r1\"/>"
                            "<PhaseTime ID=\"p3\" Status=\"InProgress\" A=\"1\"/>"
                            "</AuditPool></JDF>";
} // namespace

TEST(AuditTest, AuditsOfTwoRunsWithinOneSecondHaveTheirOwnIDs)
{
    // A run started again at once (its counter where the other's was, as a
    // fork leaves it) writing into the ticket the earlier run wrote.
    const auto newID = [] {
        // Each call starts from a fresh ticket, so no earlier audit in the tree can influence the
        // new ID.
        JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
        return pool.AddPhaseTime(JDFElement::Status_InProgress, L"", {}).GetID();
    };
    // The part of an ID before its counter and process id: prefix and time.
    const auto second = [](const std::wstring& id) { return id.substr(0, id.find(L'_', 2)); };
    // Enough tries that a loaded machine still finds two within one second.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child starts with a copy of the parent's memory, so a counter kept there has the
        // same value in both processes.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const std::string id = newID().GetUTF8String();
            const ssize_t written = write(fds[1], id.data(), id.size());
            // _exit leaves at once, without running the exit handlers or flushing the stdio
            // buffers copied from the parent; the child must not go on to the remaining tests.
            _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
        }
        // With the parent's write end closed, the read below reports end of file if the child ends
        // without writing, instead of blocking.
        close(fds[1]);
        const std::wstring own = newID();
        char buffer[128] = {};
        // One read is enough: an ID is far shorter than the size up to which a pipe write is
        // atomic. The limit leaves room for a final zero.
        const ssize_t got = read(fds[0], buffer, sizeof(buffer) - 1);
        close(fds[0]);
        int status = 0;
        // Reaps the child in each round, so that repeated attempts leave no zombies behind.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_GT(got, 0);
        const std::wstring other = WString(std::string(buffer, static_cast<size_t>(got)));
        if (second(own) != second(other))
            continue; // a second passed between them: try again
        // Prefix and time are equal here, so the IDs can differ only in what follows them.
        EXPECT_NE(own, other);
        return;
    }
    // Without a comparable pair nothing has been tested, so running out of attempts counts as a
    // failure.
    FAIL() << "no two IDs made within one second";
}

TEST(AuditTest, AddPhaseTimeStampsANewPhase)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
    // The clock is read on both sides of the call and both ends are allowed. If the second changes
    // from 100 to 101 meanwhile, a stamp of either passes.
    const time_t before = std::time(nullptr);
    const JDFPhaseTime phase = pool.AddPhaseTime(JDFElement::Status_InProgress, L"Operator", {{{L"SheetName", L"S1"}}});
    const time_t after = std::time(nullptr);

    EXPECT_EQ(phase.GetStatus(), JDFElement::Status_InProgress);
    EXPECT_EQ(phase.GetAuthor(), L"Operator");
    EXPECT_FALSE(phase.GetID().empty());
    // A new phase starts and ends at the moment it is added, so the three attributes must lie in
    // the same interval.
    for (const wchar_t* name : {L"TimeStamp", L"Start", L"End"})
    {
        const time_t stamped = JDFDate(phase.GetAttribute(name)).GetSecondsSinceEpoch();
        EXPECT_TRUE(stamped >= before && stamped <= after) << WString(name).GetUTF8String();
    }
    // The part map given to AddPhaseTime ends up as attributes of a Part child, not of the phase.
    EXPECT_EQ(phase.GetElement(L"Part").GetAttribute(L"SheetName"), L"S1");

    // A status number outside the list writes none and throws nothing.
    const JDFPhaseTime odd = pool.AddPhaseTime(static_cast<JDFElement::EnumStatus>(99));
    EXPECT_FALSE(odd.HasAttribute(L"Status"));
    // The author was left out of this call, and no empty attribute may be written for it.
    EXPECT_FALSE(odd.HasAttribute(L"Author"));
    EXPECT_NE(odd.GetID(), phase.GetID());
}

TEST(AuditTest, PhaseTimeDatesAndInitRestamp)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
    JDFPhaseTime phase = pool.AddPhaseTime(JDFElement::Status_Setup);
    // A stamp 1000 seconds after the epoch is far in the past, so the check after init shows that
    // the current time replaced it.
    phase.SetTimeStamp(JDFDate(1000));
    phase.SetStart(MyDate(1700000000));
    phase.SetEnd(MyDate(1700000090));
    phase.SetStatus(JDFElement::Status_Stopped);
    EXPECT_EQ(phase.GetStart().GetSecondsSinceEpoch(), 1700000000);
    EXPECT_EQ(phase.GetEnd().GetSecondsSinceEpoch(), 1700000090);
    EXPECT_EQ(phase.GetAttribute(L"Status"), L"Stopped");

    phase.init();
    EXPECT_GT(phase.GetTimeStamp().GetSecondsSinceEpoch(), 1000);
}

TEST(AuditTest, AuditsAreSelectedByElementNameAndFilterInDocumentOrder)
{
    const JDFAuditPool pool = PoolOf(AUDITED);
    // Reduces audits to their IDs, so one comparison covers both which were chosen and their
    // order.
    const auto ids = [](const std::vector<JDFAudit>& audits) {
        std::vector<WString> result;
        for (const JDFAudit& audit : audits)
            result.push_back(audit.GetID());
        return result;
    };
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime)), (std::vector<WString>{L"p1", L"p2", L"p3"}));
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}})), (std::vector<WString>{L"p1", L"p3"}));
    // Conditions must hold together in one audit: p2 is Stopped but has A=2, while p1 and p3 have
    // A=1 but are InProgress.
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}, {L"Status", L"Stopped"}})),
              std::vector<WString>{});
    // The unknown type does not restrict the name, so the five children of the pool are returned.
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_Unknown)).size(), 5u);
    // The index counts matches, not children: r1 is the fourth child but the first ResourceAudit.
    EXPECT_EQ(pool.GetAudit(0, JDFAudit::AuditType_ResourceAudit).GetID(), L"r1");
    // The filter applies before counting. With A=1 the matches are p1 and p3, so index 1 is p3 and
    // not p2.
    EXPECT_EQ(pool.GetAudit(1, JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}}).GetID(), L"p3");
    EXPECT_TRUE(pool.GetAudit(1, JDFAudit::AuditType_ResourceAudit).isNull());
    EXPECT_TRUE(pool.GetAudit(0, JDFAudit::AuditType_ProcessRun).isNull());
    // A number that names no audit type finds nothing and does not throw.
    EXPECT_TRUE(pool.GetAudit(0, static_cast<JDFAudit::EnumAuditType>(42)).isNull());
    EXPECT_EQ(JDFAudit::AuditTypeName(JDFAudit::AuditType_PhaseTime), L"PhaseTime");
    EXPECT_EQ(JDFAudit::AuditTypeName(JDFAudit::AuditType_ResourceAudit), L"ResourceAudit");
}

TEST(AuditTest, ANamespaceDeclarationCanBeRemovedAndDeclaredAgain)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
    JDFPhaseTime phase = pool.AddPhaseTime(JDFElement::Status_InProgress);
    phase.AddNameSpace(ZQL_PREFIX, L"urn:old");
    phase.RemoveAttribute(L"xmlns:ZQL");
    EXPECT_FALSE(phase.HasAttribute(L"xmlns:ZQL"));
    phase.AddNameSpace(ZQL_PREFIX, ZQL_NAMESPACE_URI);
    phase.SetAttribute(L"ZQL:CopyCount", 7);
    // Written by prefix but read by local name and URI, which works only if the prefix now leads
    // to the new URI and not to urn:old.
    EXPECT_EQ(phase.GetIntAttribute(L"CopyCount", ZQL_NAMESPACE_URI), 7);
}

TEST(AuditTest, DocumentRootByNameAndWritingThatReportsFailure)
{
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse("<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\"/>"));
    const JDFDoc doc = parser.GetDocument();
    // Empty name and namespace accept whatever root there is; a name that differs from the root's
    // gives a null handle, as the JMF case shows.
    EXPECT_EQ(doc.GetRoot(L"", L"").GetNodeName(), L"JDF");
    EXPECT_EQ(doc.GetRoot(L"JDF").GetNodeName(), L"JDF");
    EXPECT_TRUE(doc.GetRoot(L"JMF").isNull());

    WString text = L"kept";
    EXPECT_TRUE(doc.Write2String(text));
    EXPECT_NE(text.find(L"<JDF"), WString::npos);
    WString untouched = L"kept";
    // A document without content reports failure and must leave the caller's string as it was.
    EXPECT_FALSE(JDFDoc().Write2String(untouched));
    EXPECT_EQ(untouched, L"kept");
}

TEST(AuditTest, NumbersAndDurationsAsText)
{
    // One third shows the limit of 15 significant digits, 1e20 the switch to an exponent; whole
    // numbers get no decimal point.
    const struct
    {
        double value;
        const wchar_t* text;
    } numbers[] = {{8.0, L"8"}, {0.25, L"0.25"}, {-3.5, L"-3.5"}, {1e20, L"1e+20"}, {1.0 / 3, L"0.333333333333333"}};
    for (const auto& number : numbers)
        EXPECT_EQ(RealText(number.value), number.text);

    // 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, hence P1DT2H3M4S. Parts that are zero are left out,
    // but a zero duration still needs one, and a minus sign stands before the P.
    const struct
    {
        long long seconds;
        const wchar_t* text;
    } durations[] = {{0, L"PT0S"}, {90, L"PT1M30S"}, {3600, L"PT1H"}, {86400, L"P1D"}, {93784, L"P1DT2H3M4S"}, {-5, L"-PT5S"}};
    for (const auto& duration : durations)
        EXPECT_EQ(JDFDuration(duration.seconds).DurationISO(), duration.text);
}

TEST(AuditTest, ResourceAuditsProcessRunsAndAmounts)
{
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse("<JDF ID=\"n1\" Type=\"DigitalPrinting\"><ResourcePool>"
                                   "<Media ID=\"M1\" ProductID=\"A\" MediaUnit=\"Sheet\"/><Media ProductID=\"B\"/>"
                                   "<Media ID=\"M3\"/><ColorPool><Color Name=\"Cyan\"/><Color Name=\"Black\"/></ColorPool>"
                                   "</ResourcePool><ResourceLinkPool><MediaLink rRef=\"M1\" Usage=\"Input\"/>"
                                   "</ResourceLinkPool></JDF>"));
    JDFNode node = parser.GetDocument().GetJDFRoot();
    KElement resources = node.GetElement(L"ResourcePool");

    // Media with a ProductID, of the value, and below any level.
    EXPECT_EQ(resources.GetChildrenWithAttribute(L"Media", L"ProductID").size(), 2u);
    EXPECT_EQ(resources.GetChildrenWithAttribute(L"Media", L"ProductID", {}, L"B").size(), 1u);
    // The last argument, false, lets the search go below direct children. The colors lie two
    // levels down from ResourcePool, so the default search on the next line finds none.
    EXPECT_EQ(node.GetChildrenWithAttribute(L"Color", L"Name", {}, {}, false).size(), 2u);
    EXPECT_TRUE(node.GetChildrenWithAttribute(L"Color", L"Name").empty());

    const JDFMedia first(resources.GetElement(L"Media"));
    EXPECT_EQ(first.GetMediaUnit(), JDFMedia::MediaUnit_Sheet);
    EXPECT_EQ(JDFMedia(resources.GetElement(L"Media", {}, 1)).GetMediaUnit(), JDFMedia::MediaUnit_Unknown);
    const JDFColorPool colors(resources.GetElement(L"ColorPool"));
    EXPECT_EQ(colors.GetColorWithName(L"Black").GetName(), L"Black");
    EXPECT_TRUE(colors.GetColorWithName(L"Magenta").isNull());
    // Searching through a null pool gives a null color too, so callers need not test the pool
    // first.
    EXPECT_TRUE(JDFColorPool().GetColorWithName(L"Black").isNull());

    // A link to an already linked resource is reused unless forced; an
    // unlinked one gets an ID.
    JDFResourceLinkPool links = node.GetResourceLinkPool();
    EXPECT_EQ(links.AppendResource(first, true, false), links.GetElement(L"MediaLink"));
    // Forcing adds a second link to M1 beside the one from the ticket, which is why GetLinks later
    // counts two.
    EXPECT_NE(links.AppendResource(first, true, true), links.GetElement(L"MediaLink"));
    // The second Media has no ID in the ticket, and a link can refer to it only by ID; appending
    // the link must therefore create one.
    const JDFMedia unnamed(resources.GetElement(L"Media", {}, 1));
    const JDFResourceLink added = links.AppendResource(unnamed, false, false);
    EXPECT_FALSE(unnamed.GetID().empty());
    EXPECT_EQ(added.GetrRef(), unnamed.GetID());
    EXPECT_EQ(added.GetUsage(), JDFResourceLink::Usage_Output);
    EXPECT_EQ(first.GetLinks().size(), 2u);
    EXPECT_EQ(JDFMedia(resources.GetElement(L"Media", {}, 2)).GetLinks(L"MediaLink").size(), 0u);

    JDFAuditPool pool = node.GetCreateAuditPool();
    JDFResourceAudit audit = pool.AddResourceAudit(L"QZ JDF");
    EXPECT_EQ(audit.GetAuthor(), L"QZ JDF");
    // The link takes its element name from the resource, Media giving MediaLink, and true makes it
    // an input.
    JDFResourceLink link = audit.AddNewLink(first, true);
    EXPECT_EQ(link.GetNodeName(), L"MediaLink");
    EXPECT_EQ(link.GetrRef(), L"M1");
    EXPECT_EQ(link.GetUsage(), JDFResourceLink::Usage_Input);
    JDFAmountPool amounts = link.AppendAmountPool();
    JDFPartAmount good = amounts.AppendPartAmount({{L"Condition", L"Good"}, {L"Separation", L"Cyan"}});
    good.SetActualAmount(9);
    // The keys can be read back through the part map, but they are not attributes of the
    // PartAmount itself, as the Condition check below shows.
    EXPECT_EQ(good.GetPartMap(), (mAttribute{{L"Condition", L"Good"}, {L"Separation", L"Cyan"}}));
    EXPECT_EQ(good.GetAttribute(L"ActualAmount"), L"9");
    EXPECT_FALSE(good.HasAttribute(L"Condition"));
    EXPECT_THROW(audit.AddNewLink(JDFResource(), true), JDFException);

    JDFProcessRun run = pool.AddProcessRun(JDFElement::Status_Completed);
    run.SetStart(MyDate(1700000000));
    run.SetEnd(MyDate(1700000090));
    run.SetDuration(JDFDuration(90));
    // A process run keeps its status in EndStatus; the plain Status attribute stays absent.
    EXPECT_EQ(run.GetAttribute(L"EndStatus"), L"Completed");
    EXPECT_EQ(run.GetEndStatus(), JDFElement::Status_Completed);
    EXPECT_FALSE(run.HasAttribute(L"Status"));
    EXPECT_EQ(run.GetAttribute(L"Duration"), L"PT1M30S");
    EXPECT_EQ(pool.GetAudits(JDFAudit::AuditType_ProcessRun).size(), 1u);
}

TEST(AuditTest, CommentsAndPrefixedElementsAreGotOrCreated)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"Approval\"><AuditPool><Comment>old</Comment></AuditPool></JDF>");
    // Index 0 exists and is reused, so its text changes and the count stays 1. Index 1 lies just
    // past the end and creates a second comment.
    pool.GetCreateComment(0).SetText(L"new");
    EXPECT_EQ(pool.NumChildElements(L"Comment"), 1);
    EXPECT_EQ(pool.GetElement(L"Comment").GetText(), L"new");
    pool.GetCreateComment(1).SetText(L"second");
    EXPECT_EQ(pool.NumChildElements(L"Comment"), 2);

    // Prefixes that no declaration binds are kept as written and read back.
    KElement notification = pool.GetCreateElement(L"Notification");
    notification.GetCreateElement(L"M1:_dE_Cyan").SetText(L"1.5");
    // Must find the element made by the line before through its prefixed name; otherwise there
    // would be two.
    notification.GetCreateElement(L"M1:_dE_Cyan").SetText(L"2.5");
    EXPECT_EQ(notification.NumChildElements(L"M1:_dE_Cyan"), 1);
    JDFParser parser;
    // A full round trip through text: the unbound prefix has to survive both writing and parsing.
    ASSERT_TRUE(parser.StringParse(pool.GetOwnerDocument().Write2String()));
    const KElement again = parser.GetDocument().GetRoot().GetChildByTagName(L"M1:_dE_Cyan");
    EXPECT_EQ(again.GetText(), L"2.5");
}
