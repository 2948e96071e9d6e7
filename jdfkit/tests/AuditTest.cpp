#include "jdf/JDFAudit.h"
#include "jdf/JDFParser.h"
#include "jdf/Namespaces.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace JDF;

namespace
{
JDFAuditPool PoolOf(const char* text)
{
    JDFParser parser;
    EXPECT_TRUE(parser.StringParse(text));
    return parser.GetDocument().GetJDFRoot().GetCreateAuditPool();
}

const char* const AUDITED = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\">"
                            "<AuditPool>"
                            "<PhaseTime ID=\"p1\" Status=\"InProgress\" A=\"1\"/>"
                            "<Created ID=\"c1\"/>"
                            "<PhaseTime ID=\"p2\" Status=\"Stopped\" A=\"2\"/>"
                            "<ResourceAudit ID=\"r1\"/>"
                            "<PhaseTime ID=\"p3\" Status=\"InProgress\" A=\"1\"/>"
                            "</AuditPool></JDF>";
} // namespace

TEST(AuditTest, AddPhaseTimeStampsANewPhase)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
    const time_t before = std::time(nullptr);
    const JDFPhaseTime phase = pool.AddPhaseTime(JDFElement::Status_InProgress, L"Operator", {{{L"SheetName", L"S1"}}});
    const time_t after = std::time(nullptr);

    EXPECT_EQ(phase.GetStatus(), JDFElement::Status_InProgress);
    EXPECT_EQ(phase.GetAuthor(), L"Operator");
    EXPECT_FALSE(phase.GetID().empty());
    for (const wchar_t* name : {L"TimeStamp", L"Start", L"End"})
    {
        const time_t stamped = JDFDate(phase.GetAttribute(name)).GetSecondsSinceEpoch();
        EXPECT_TRUE(stamped >= before && stamped <= after) << WString(name).GetUTF8String();
    }
    EXPECT_EQ(phase.GetElement(L"Part").GetAttribute(L"SheetName"), L"S1");

    // A status number outside the list writes none and throws nothing.
    const JDFPhaseTime odd = pool.AddPhaseTime(static_cast<JDFElement::EnumStatus>(99));
    EXPECT_FALSE(odd.HasAttribute(L"Status"));
    EXPECT_FALSE(odd.HasAttribute(L"Author"));
    EXPECT_NE(odd.GetID(), phase.GetID());
}

TEST(AuditTest, PhaseTimeDatesAndInitRestamp)
{
    JDFAuditPool pool = PoolOf("<JDF ID=\"n1\" Type=\"DigitalPrinting\"/>");
    JDFPhaseTime phase = pool.AddPhaseTime(JDFElement::Status_Setup);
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
    const auto ids = [](const std::vector<JDFAudit>& audits) {
        std::vector<WString> result;
        for (const JDFAudit& audit : audits)
            result.push_back(audit.GetID());
        return result;
    };
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime)), (std::vector<WString>{L"p1", L"p2", L"p3"}));
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}})), (std::vector<WString>{L"p1", L"p3"}));
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}, {L"Status", L"Stopped"}})),
              std::vector<WString>{});
    EXPECT_EQ(ids(pool.GetAudits(JDFAudit::AuditType_Unknown)).size(), 5u);
    EXPECT_EQ(pool.GetAudit(0, JDFAudit::AuditType_ResourceAudit).GetID(), L"r1");
    EXPECT_EQ(pool.GetAudit(1, JDFAudit::AuditType_PhaseTime, {{L"A", L"1"}}).GetID(), L"p3");
    EXPECT_TRUE(pool.GetAudit(1, JDFAudit::AuditType_ResourceAudit).isNull());
    EXPECT_TRUE(pool.GetAudit(0, JDFAudit::AuditType_ProcessRun).isNull());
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
    EXPECT_EQ(phase.GetIntAttribute(L"CopyCount", ZQL_NAMESPACE_URI), 7);
}

TEST(AuditTest, DocumentRootByNameAndWritingThatReportsFailure)
{
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse("<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\"/>"));
    const JDFDoc doc = parser.GetDocument();
    EXPECT_EQ(doc.GetRoot(L"", L"").GetNodeName(), L"JDF");
    EXPECT_EQ(doc.GetRoot(L"JDF").GetNodeName(), L"JDF");
    EXPECT_TRUE(doc.GetRoot(L"JMF").isNull());

    WString text = L"kept";
    EXPECT_TRUE(doc.Write2String(text));
    EXPECT_NE(text.find(L"<JDF"), WString::npos);
    WString untouched = L"kept";
    EXPECT_FALSE(JDFDoc().Write2String(untouched));
    EXPECT_EQ(untouched, L"kept");
}
