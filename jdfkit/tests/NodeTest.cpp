/*
 * Checks node lookup, resource-link matching and attribute inheritance on one parsed fixture, and
 * typed readings of inks, media and components on a small inline document. The fixture class
 * parses nodes.jdf anew for each test and turns an ID into a node, which the tests then query.
 * Expected values are mostly IDs, so they hold only while the IDs, nesting and links in nodes.jdf
 * stay as they are. The last test builds its own text and uses no fixture.
 */
#include "TestDocuments.h"

using namespace JDF;

namespace
{

// Joining the IDs with blanks lets one string comparison check both which nodes came back and in
// what order. An empty list gives an empty string.
std::wstring IDs(const vJDFNode& nodes)
{
    std::wstring ids;
    for (const JDFNode& node : nodes)
        ids += (ids.empty() ? L"" : L" ") + node.GetID();
    return ids;
}

class NodeTest : public ::testing::Test
{
protected:
    // Has to stay ahead of m_root: members are initialized in the order they are declared, and
    // m_root is taken from this document.
    JDFDoc m_doc = ParseFixture("nodes.jdf");
    JDFNode m_root = m_doc.GetJDFRoot();

    JDFNode Node(const wchar_t* id) const
    {
        // The tests need this list to hold the root and the nested nodes at every level. An ID
        // that is not found gives a default-constructed node, so a mistyped ID shows up later as a
        // failed expectation.
        for (const JDFNode& node : m_root.GetvJDFNode())
        {
            if (node.GetID() == id)
                return node;
        }
        return JDFNode();
    }
};

} // namespace

TEST_F(NodeTest, GetvJDFNodeListsNodesInDocumentOrderWithItself)
{
    struct Case
    {
        const wchar_t* from;
        const wchar_t* type;
        JDFNode::EnumActivation activation;
        bool direct;
        const wchar_t* expected;
    };
    // An empty type and Activation_Unknown filter nothing out. The filters apply to the starting
    // node too, so n0 is missing from its own DigitalPrinting list. The direct flag stops below
    // the first level: n0 gives n0 n1 n4, without the n2 and n3 that lie below n1.
    const Case cases[] = {
        {L"n0", L"", JDFNode::Activation_Unknown, false, L"n0 n1 n2 n3 n4"},
        {L"n0", L"DigitalPrinting", JDFNode::Activation_Unknown, false, L"n3 n4"},
        {L"n0", L"", JDFNode::Activation_Active, false, L"n0 n1 n3 n4"},
        {L"n0", L"", JDFNode::Activation_Inactive, false, L"n2"},
        {L"n0", L"", JDFNode::Activation_Unknown, true, L"n0 n1 n4"},
        {L"n1", L"", JDFNode::Activation_Unknown, false, L"n1 n2 n3"},
        {L"n1", L"Product", JDFNode::Activation_Unknown, false, L""},
        {L"n3", L"DigitalPrinting", JDFNode::Activation_Active, false, L"n3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDs(Node(c.from).GetvJDFNode(c.type, c.activation, c.direct)), c.expected)
            << WString(c.from).GetUTF8String() << " " << WString(c.type).GetUTF8String();
}

TEST_F(NodeTest, LinksMatchByUsageThenProcessUsageName)
{
    struct Case
    {
        const wchar_t* resource;
        JDFNode::EnumProcessUsage usage;
        // Counts from 0 among the links that fit both resource and usage. One past the last match
        // gives a null resource, whose ID is empty.
        int position;
        const wchar_t* expected; // ID of the target, empty for none
    };
    // ProcessUsage_Any runs on from the inputs to the output: positions 0 and 1 are the two
    // AnyInput matches, 2 is rl-out and 3 is past the end. A named usage picks by name instead, so
    // Document finds rl-doc at position 0 although it is the second input.
    const Case cases[] = {
        {L"RunList", JDFNode::ProcessUsage_AnyInput, 0, L"rl-marks"},
        {L"RunList", JDFNode::ProcessUsage_AnyInput, 1, L"rl-doc"},
        {L"RunList", JDFNode::ProcessUsage_AnyInput, 2, L""},
        {L"RunList", JDFNode::ProcessUsage_AnyOutput, 0, L"rl-out"},
        {L"RunList", JDFNode::ProcessUsage_Any, 0, L"rl-marks"},
        {L"RunList", JDFNode::ProcessUsage_Any, 1, L"rl-doc"},
        {L"RunList", JDFNode::ProcessUsage_Any, 2, L"rl-out"},
        {L"RunList", JDFNode::ProcessUsage_Any, 3, L""},
        {L"RunList", JDFNode::ProcessUsage_Document, 0, L"rl-doc"},
        {L"RunList", JDFNode::ProcessUsage_Marks, 0, L"rl-marks"},
        {L"RunList", JDFNode::ProcessUsage_Accepted, 0, L""},
        // Past the names, yet a value the enumeration can hold.
        {L"RunList", static_cast<JDFNode::EnumProcessUsage>(JDFNode::ProcessUsage_Waste + 1), 0, L""},
        {L"Component", JDFNode::ProcessUsage_AnyOutput, 0, L"comp-out"},
        {L"Component", JDFNode::ProcessUsage_AnyInput, 0, L""},
        {L"Media", JDFNode::ProcessUsage_Any, 0, L"media-1"},
        {L"Device", JDFNode::ProcessUsage_Any, 0, L""},
    };
    const JDFNode printing = Node(L"n3");
    // An enumerator added or removed ahead of this one shifts its number and ends the test here,
    // before the table is run.
    ASSERT_EQ(static_cast<int>(JDFNode::ProcessUsage_Document), 10);
    for (const Case& c : cases)
        EXPECT_EQ(printing.GetMatchingResource(c.resource, c.usage, nullptr, c.position).GetID(), c.expected)
            << WString(c.resource).GetUTF8String() << " usage " << c.usage << " position " << c.position;
    // Link and target: the target lies in an ancestor's pool.
    const JDFResourceLink link = printing.GetMatchingLink(L"RunList", JDFNode::ProcessUsage_Document);
    EXPECT_EQ(link.GetLinkedName(), L"RunList");
    EXPECT_EQ(link.GetUsage(), JDFResourceLink::Usage_Input);
    EXPECT_NO_THROW(JDFRunList runList(link.GetTarget()));
    // The kind filters the resolved target: its own name gives the same element, another name
    // gives null, and a link that is itself null gives null without failing.
    EXPECT_EQ(link.GetTargetOfKind(L"RunList"), link.GetTarget());
    EXPECT_TRUE(link.GetTargetOfKind(L"Media").isNull());
    EXPECT_TRUE(JDFResourceLink().GetTargetOfKind(L"RunList").isNull());
    EXPECT_TRUE(Node(L"n4").GetMatchingResource(L"RunList", JDFNode::ProcessUsage_Any).isNull());
}

TEST_F(NodeTest, NodeAttributesInheritOnlyWhenAsked)
{
    const JDFNode printing = Node(L"n3");
    const JDFNode imposition = Node(L"n2");
    // The flag decides whether ancestors are asked: n3 has no JobID of its own, so false gives an
    // empty string and true finds Job-1 further up.
    EXPECT_EQ(printing.GetJobID(false), L"");
    EXPECT_EQ(printing.GetJobID(true), L"Job-1");
    EXPECT_EQ(printing.GetJobPartID(true), L"Part-3");
    EXPECT_EQ(imposition.GetJobPartID(true), L"Part-0");
    EXPECT_TRUE(imposition.HasAncestorAttribute(L"JobID"));
    EXPECT_FALSE(imposition.HasAncestorAttribute(L"Nope"));
    EXPECT_EQ(printing.GetParentJDF().GetID(), L"n1");
    EXPECT_TRUE(m_root.GetParentJDF().isNull());
    const std::vector<WString> types = Node(L"n1").GetTypes();
    // This has to stop the test, because types[1] would read past the end of a shorter vector.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[1], L"DigitalPrinting");
    EXPECT_EQ(m_root.GetStatus(), JDFElement::Status_Waiting);
}

TEST(ResourceKindsTest, PrinterReadingsOfInksMediaAndComponents)
{
    JDFDoc doc = ParseText(L"<JDF><ResourcePool>"
                           L"<Ink ID='i' A='3' B=' -2 ' C='2.5' D='x' E='' F='99999999999'/>"
                           L"<Media ID='m' Dimension='144 72' MediaUnit='Roll'/><Media ID='n' MediaUnit='Web'/>"
                           L"<Component ID='c' Dimensions='1 2 3'/></ResourcePool></JDF>");
    const JDFNode node = doc.GetJDFRoot();
    const JDFInk ink = node.GetPoolResource(L"Ink");
    // Blanks around a number are accepted, so B reads as -2. A fraction, a letter, an empty value,
    // a number too large for int and the absent attribute G are refused.
    const struct
    {
        const wchar_t* name;
        bool integer;
        int value;
    } cases[] = {{L"A", true, 3}, {L"B", true, -2}, {L"C", false, 0}, {L"D", false, 0},
                 {L"E", false, 0}, {L"F", false, 0}, {L"G", false, 0}};
    for (const auto& c : cases)
    {
        // Starts at 0 for each case, and refused rows expect 0 afterwards: a failed reading may
        // not leave a part of the number behind, such as the 2 of 2.5.
        int value = 0;
        EXPECT_EQ(ink.GetIntegerAttribute(c.name, value), c.integer) << WString(c.name).GetUTF8String();
        EXPECT_EQ(value, c.value) << WString(c.name).GetUTF8String();
    }

    const JDFMedia roll = node.GetPoolResource(L"Media");
    // Dimension is given in points, 72 to the inch, so 144 by 72 becomes 2 by 1.
    EXPECT_EQ(roll.GetDimensionInch(), JDFXYPair(2, 1));
    EXPECT_EQ(roll.GetMediaUnit(), JDFMedia::MediaUnit_Roll);
    // The pool lookup above gave the first Media, so the second is fetched by its index. It has no
    // Dimension, which reads as a default pair, and its unit Web reads as Unknown.
    const JDFMedia other(node.GetElement(L"ResourcePool").GetElement(L"Media", {}, 1));
    EXPECT_EQ(other.GetDimensionInch(), JDFXYPair()) << "no Dimension";
    EXPECT_EQ(other.GetMediaUnit(), JDFMedia::MediaUnit_Unknown);
    EXPECT_EQ(JDFComponent(node.GetPoolResource(L"Component")).GetDimensions().GetY(), 2);
    // The Media lies in the pool, but the node has no link to it, and this lookup goes by links.
    EXPECT_TRUE(node.GetLinkedResource(L"Media").isNull());
}
