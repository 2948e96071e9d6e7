/*
 * Tests how CJDFUtils loads a ticket and finds its nodes and run list. Documents come from fixture
 * files or from short texts in case tables, and most checks compare a finder's result code
 * together with the ID of the node it gave. Finders answer 0 when a node is found and 1 when none
 * is, while loading has negative codes of its own. Error text is checked through GetErrors, which
 * also empties it.
 */
#include "JDFUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

std::string Fixture(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

std::wstring IdOf(const JDF::JDFNode& node)
{
    // A null node gets a text of its own, so that a failed search can stand in a table beside real
    // IDs.
    return node.isNull() ? L"(null)" : node.GetID();
}

// The node a finder answers, with its result.
std::pair<int, std::wstring> Find(CJDFUtils& utils, int (CJDFUtils::*finder)(JDF::JDFNode&))
{
    // Starts out null, so "(null)" in the answer means the finder supplied no node.
    JDF::JDFNode node;
    const int result = (utils.*finder)(node);
    return {result, IdOf(node)};
}

} // namespace

TEST(JDFUtilsTest, FindersPickTheirNodesInSearchOrder)
{
    CJDFUtils utils(Fixture("finders.jdf").c_str());
    using Result = std::pair<int, std::wstring>;
    // Last DigitalPrinting (the inactive one is not searched), first
    // Product, last Approval, first process group including printing (the
    // root group lacks it).
    EXPECT_EQ(Find(utils, &CJDFUtils::FindDPNode), Result(0, L"dp2"));
    EXPECT_EQ(Find(utils, &CJDFUtils::FindProductNode), Result(0, L"p1"));
    EXPECT_EQ(Find(utils, &CJDFUtils::FindApprovalNode), Result(0, L"ap2"));
    EXPECT_EQ(Find(utils, &CJDFUtils::FindDPMgrNode), Result(0, L"pg2"));
    EXPECT_EQ(Find(utils, &CJDFUtils::FindMISDPNode), Result(0, L"pg2"));
    // The active node is the printing node here, although the ticket also holds a product and
    // process groups that would serve as fallbacks.
    EXPECT_EQ(IdOf(utils.GetActiveNode()), L"dp2");
    EXPECT_EQ(utils.GetErrors(), L"");
}

TEST(JDFUtilsTest, TheRootNodeWinsWhenItIsOfTheType)
{
    struct Case
    {
        const wchar_t* text;
        int (CJDFUtils::*finder)(JDF::JDFNode&);
        int result;
        const wchar_t* id;
    };
    // In the rows expecting "top", a node inside also qualifies, so they fail if the search passes
    // over the root. The Combined row without DigitalPrinting in Types expects "in" instead. The
    // two ArtDelivery rows show types FindDPNode accepts when the ticket has no printing node. The
    // last four find nothing: result 1 and a null node.
    const Case cases[] = {
        {L"<JDF ID='top' Type='DigitalPrinting'><JDF ID='in' Type='DigitalPrinting'/></JDF>", &CJDFUtils::FindDPNode, 0, L"top"},
        {L"<JDF ID='top' Type='Combined' Types='Rendering DigitalPrinting'><JDF ID='in' Type='DigitalPrinting'/></JDF>",
         &CJDFUtils::FindDPNode, 0, L"top"},
        {L"<JDF ID='top' Type='Combined' Types='Rendering'><JDF ID='in' Type='DigitalPrinting'/></JDF>",
         &CJDFUtils::FindDPNode, 0, L"in"},
        {L"<JDF ID='top' Type='Approval'><JDF ID='in' Type='Approval'/></JDF>", &CJDFUtils::FindApprovalNode, 0, L"top"},
        {L"<JDF ID='top' Type='Product'><JDF ID='in' Type='Product'/></JDF>", &CJDFUtils::FindProductNode, 0, L"top"},
        {L"<JDF ID='top' Type='ProcessGroup' Types='DigitalPrinting'><JDF ID='in' Type='ProcessGroup' Types='DigitalPrinting'/></JDF>",
         &CJDFUtils::FindDPMgrNode, 0, L"top"},
        {L"<JDF ID='top' Type='Product'><JDF ID='a' Type='vio:ArtDelivery'/><JDF ID='b' Type='dsea:ArtDelivery'/></JDF>",
         &CJDFUtils::FindDPNode, 0, L"a"},
        {L"<JDF ID='top' Type='Product'><JDF ID='b' Type='dsea:ArtDelivery'/></JDF>", &CJDFUtils::FindDPNode, 0, L"b"},
        {L"<JDF ID='top' Type='Product'/>", &CJDFUtils::FindDPNode, 1, L"(null)"},
        {L"<JDF ID='top' Type='Product'/>", &CJDFUtils::FindApprovalNode, 1, L"(null)"},
        {L"<JDF ID='top' Type='Imposition'/>", &CJDFUtils::FindProductNode, 1, L"(null)"},
        {L"<JDF ID='top' Type='ProcessGroup' Types='Imposition'/>", &CJDFUtils::FindMISDPNode, 1, L"(null)"},
    };
    for (const Case& c : cases)
    {
        // A fresh object per case keeps one document's state from answering for the next.
        CJDFUtils utils;
        ASSERT_EQ(utils.InitFromString(c.text), 0);
        EXPECT_EQ(Find(utils, c.finder), std::make_pair(c.result, std::wstring(c.id)))
            << JDF::WString(c.text).GetUTF8String();
    }
}

TEST(JDFUtilsTest, ACombinedNodeListingDigitalPrintingStandsForIt)
{
    CJDFUtils utils(Fixture("combined.jdf").c_str());
    EXPECT_EQ(Find(utils, &CJDFUtils::FindDPNode), std::make_pair(0, std::wstring(L"c2")));

    JDF::JDFDoc doc = JDF::JDFDoc(JDF::JDFDoc::DocType_JDF);
    JDF::JDFNode node = doc.GetJDFRoot();
    // Types counts for Combined and ProcessGroup but not for Product, and its entries must match
    // as whole words: DigitalPrintingX does not include DigitalPrinting. The first row matches by
    // Type alone, with Types empty.
    const struct
    {
        const wchar_t* type;
        const wchar_t* types;
        int expected;
    } cases[] = {
        {L"DigitalPrinting", L"", 1},          {L"Combined", L"Rendering DigitalPrinting", 1},
        {L"Combined", L"Rendering", 0},        {L"ProcessGroup", L"DigitalPrinting", 1},
        {L"Product", L"DigitalPrinting", 0},   {L"Combined", L"DigitalPrintingX", 0},
    };
    for (const auto& c : cases)
    {
        // One node serves all cases, so both attributes are rewritten each time, before the
        // CJDFUtils is built on it.
        node.SetType(c.type);
        node.SetAttribute(L"Types", c.types);
        CJDFUtils onNode(node);
        EXPECT_EQ(onNode.IncludesType("DigitalPrinting"), c.expected) << JDF::WString(c.type).GetUTF8String();
    }
}

TEST(JDFUtilsTest, ActiveNodeFallsBackFromPrintingToGroupToProduct)
{
    // The first row has the group inside the product, and the group still wins. In the last row an
    // Approval node is present but is no candidate, so the answer is null.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"<JDF ID='p' Type='Product'><JDF ID='g' Type='ProcessGroup' Types='DigitalPrinting'/></JDF>", L"g"},
        {L"<JDF ID='x' Type='Imposition'><JDF ID='p' Type='Product'/></JDF>", L"p"},
        {L"<JDF ID='x' Type='Imposition'><JDF ID='y' Type='Approval'/></JDF>", L"(null)"},
    };
    for (const auto& [text, id] : cases)
    {
        CJDFUtils utils;
        ASSERT_EQ(utils.InitFromString(text), 0);
        EXPECT_EQ(IdOf(utils.GetActiveNode()), id) << JDF::WString(text).GetUTF8String();
    }
    // A default object has no node and finds nothing.
    CJDFUtils empty;
    EXPECT_TRUE(empty.GetActiveNode().isNull());
}

TEST(JDFUtilsTest, RunListsAreFoundAndTestedForLayoutContent)
{
    struct Case
    {
        const wchar_t* runList; // what the printing node's link names
        int result;
        bool ready;
        const wchar_t* error;
    };
    // A result of 0 does not mean the list is usable: rl-empty and missing both give 0 and are
    // still not ready. The media row links a resource of the wrong kind, which makes the
    // JDFRunList constructor throw; that gives -1 and an error text of two lines, the context
    // first and the library's message second.
    const Case cases[] = {
        {L"rl-ref", 0, true, L""},
        {L"rl-inline", 0, true, L""},
        {L"rl-empty", 0, false, L""},
        {L"missing", 0, false, L""},
        {L"media", -1, false,
         L"JDF Exception in GetRunList:GetMatchingResource. Failed to get runlist from the DigitalPrinting Node\n"
         L"Invalid constructor for JDFRunList: Media"},
    };
    for (const Case& c : cases)
    {
        CJDFUtils utils(Fixture("runlists.jdf").c_str());
        JDF::JDFNode printing;
        ASSERT_EQ(utils.FindDPNode(printing), 0);
        // Pointing the link elsewhere lets one fixture serve every case; it must happen before
        // GetRunList follows the link.
        printing.GetResourceLinkPool().GetElement(L"RunListLink").SetAttribute(L"rRef", c.runList);
        JDF::JDFRunList runList;
        EXPECT_EQ(utils.GetRunList(runList), c.result) << JDF::WString(c.runList).GetUTF8String();
        EXPECT_EQ(utils.RunListReady(runList) != 0, c.ready) << JDF::WString(c.runList).GetUTF8String();
        EXPECT_EQ(utils.GetErrors(), c.error);
        // The second call finds nothing, since the first one handed the text out and emptied it.
        EXPECT_EQ(utils.GetErrors(), L"");
    }
    // Without a printing node: -1 and no error text.
    CJDFUtils none;
    ASSERT_EQ(none.InitFromString(L"<JDF Type='Product'/>"), 0);
    JDF::JDFRunList runList;
    EXPECT_EQ(none.GetRunList(runList), -1);
    EXPECT_EQ(none.GetErrors(), L"");
}

TEST(JDFUtilsTest, InitResultsTellWhatFailed)
{
    CJDFUtils utils;
    // Without any document, Init still succeeds.
    EXPECT_EQ(utils.Init(), 0);
    // Text that does not parse gives -4, as does a file that is not there; text that parses but
    // has a root other than JDF gives -3.
    EXPECT_EQ(utils.InitFromString(L"<JDF Type='Product'"), -4);
    EXPECT_EQ(utils.InitFromString(L"<JMF SenderID='s'/>"), -3);
    // Characters outside ASCII must come back unchanged from a wide text.
    EXPECT_EQ(utils.InitFromString(L"<JDF Type='Product' DescriptiveName='\u65e5\u672c'/>"), 0);
    EXPECT_EQ(utils.GetActiveNode().GetDescriptiveName(), L"\u65e5\u672c");
    EXPECT_EQ(utils.InitFromFile(std::wstring(JDF::WString(Fixture("finders.jdf")))), 0);
    EXPECT_EQ(utils.InitFromFile(Fixture("no-such.jdf").c_str()), -4);
    // A failed init keeps the earlier document.
    EXPECT_EQ(IdOf(utils.GetActiveNode()), L"dp2");

    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(L"<JDF ID='d' Type='DigitalPrinting'/>")));
    // The new document replaces the one from finders.jdf, so the active node changes from dp2 to
    // d.
    EXPECT_EQ(utils.InitFromDoc(parser.GetDocument()), 0);
    EXPECT_EQ(IdOf(utils.GetActiveNode()), L"d");

    // A constructor has no result code to return, so the inputs that make the init calls answer -4
    // or -3 throw here instead. A valid ticket without a printing node is no failure.
    EXPECT_THROW(CJDFUtils(std::wstring(L"<JDF")), JDF::Exception);
    EXPECT_THROW(CJDFUtils(std::wstring(L"<JMF/>")), JDF::Exception);
    EXPECT_THROW(CJDFUtils(Fixture("no-such.jdf").c_str()), JDF::Exception);
    EXPECT_NO_THROW(CJDFUtils(std::wstring(L"<JDF Type='Product'/>")));
}
