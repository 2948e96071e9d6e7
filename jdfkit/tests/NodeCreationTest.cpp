/*
 * Parses small JDF documents, changes them through the node, resource, link and audit classes, and
 * checks the attributes and elements that result. Most tests start from PRODUCT, a product node
 * with one Media and one child group. Much of what they check is filled in by the library itself:
 * IDs, status, class, dotted job part IDs, links and time stamps. Others cover values that are
 * inherited, lists read from text, references that lead nowhere, and calls on null objects that
 * must throw.
 */
#include "jdf/JDFAudit.h"
#include "jdf/JDFIntegerList.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFParser.h"
#include "jdf/JDFResourceKinds.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cwctype>
#include <set>

using namespace JDF;

namespace
{
// The parser is local, and the tests go on using the returned node after it is gone, so the node
// has to keep its document alive. A parse failure is recorded with EXPECT because ASSERT cannot be
// used in a function that returns a value.
JDFNode Parse(const char* text)
{
    JDFParser parser;
    EXPECT_TRUE(parser.StringParse(text));
    return parser.GetDocument().GetJDFRoot();
}

// The group n2 has no JobPartID, and its place as first child node affects the numbers given to
// nodes added later.
const char* const PRODUCT = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"Product\" JobPartID=\"P1\""
                            " Version=\"1.3\"><ResourcePool><Media ID=\"M1\" Class=\"Consumable\"/></ResourcePool>"
                            "<JDF ID=\"n2\" Type=\"ProcessGroup\"/></JDF>";
} // namespace

TEST(NodeCreationTest, NewChildNodesGetIDDottedJobPartIDAndStatus)
{
    JDFNode product = Parse(PRODUCT);
    const JDFNode approval = product.AddJDFNode(JDFNode::Type_Approval);
    const JDFNode combined = product.AddCombined({L"Rendering", L"DigitalPrinting"});
    // This node goes below the group n2, not directly below the product.
    const JDFNode inner = product.GetvJDFNode(L"ProcessGroup").front().AddProcess(L"ResourceDefinition");

    const struct
    {
        JDFNode node;
        const wchar_t* type;
        // The number follows the place among the parent's child nodes. Approval comes after n2 and
        // gets P1.2, Combined follows with P1.3. The third is the first child of n2, which has no
        // JobPartID, so the prefix P1 comes from the product and the result is P1.1.
        const wchar_t* jobPartID;
    } cases[] = {{approval, L"Approval", L"P1.2"}, {combined, L"Combined", L"P1.3"}, {inner, L"ResourceDefinition", L"P1.1"}};
    std::set<WString> ids;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.node.GetParentJDF().isNull(), false);
        EXPECT_EQ(c.node.GetType(), c.type);
        EXPECT_EQ(c.node.GetJobPartID(), c.jobPartID) << WString(c.type).GetUTF8String();
        EXPECT_EQ(c.node.GetStatus(), JDFElement::Status_Waiting);
        ids.insert(c.node.GetID());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(combined.GetTypes(), (std::vector<WString>{L"Rendering", L"DigitalPrinting"}));

    // init keeps what a node has unless told otherwise.
    JDFNode kept = approval;
    kept.SetStatus(JDFElement::Status_Ready);
    // With true, init leaves the status Ready alone; with false, it puts the status back to
    // Waiting.
    kept.init(true, JDFNode::DefJDFNode);
    EXPECT_EQ(kept.GetStatus(), JDFElement::Status_Ready);
    kept.init(false, JDFNode::DefJDFNode);
    EXPECT_EQ(kept.GetStatus(), JDFElement::Status_Waiting);

    // A type value outside the enumeration and a null parent both throw instead of adding an
    // element.
    EXPECT_THROW(product.AddJDFNode(static_cast<JDFNode::EnumType>(999)), JDFException);
    EXPECT_THROW(JDFNode().AddJDFNode(L"Approval"), JDFException);
}

TEST(NodeCreationTest, ActivationIsInheritedFromTheNearestNodeThatHasOne)
{
    const JDFNode root = Parse("<JDF Type=\"Product\" Activation=\"Held\"><JDF Type=\"ProcessGroup\">"
                               "<JDF Type=\"Combined\" Activation=\"Active\"/><JDF Type=\"Approval\"/></JDF></JDF>");
    EXPECT_EQ(root.GetvJDFNode(L"ProcessGroup").front().GetActivation(true), JDFNode::Activation_Held);
    EXPECT_EQ(root.GetvJDFNode(L"Combined").front().GetActivation(true), JDFNode::Activation_Active);
    // Neither the Approval nor its group has an Activation, so the search climbs two levels to
    // Held at the root. The Combined node above stops at its own value.
    EXPECT_EQ(root.GetvJDFNode(L"Approval").front().GetActivation(true), JDFNode::Activation_Held);
    // Without inheritance only the node itself is asked, and a missing attribute reads as Active.
    // The same default applies when no ancestor has one, as the next check shows.
    EXPECT_EQ(root.GetvJDFNode(L"Approval").front().GetActivation(false), JDFNode::Activation_Active);
    EXPECT_EQ(Parse("<JDF Type=\"Product\"/>").GetActivation(true), JDFNode::Activation_Active);
}

TEST(NodeCreationTest, AppendedResourcesGetClassStatusAndALinkForTheUsage)
{
    const struct
    {
        const wchar_t* name;
        JDFNode::EnumProcessUsage usage;
        JDFResource::EnumClass resourceClass;
        JDFResourceLink::EnumUsage linkUsage;
        // Generic usages such as AnyInput, AnyOutput and Any set at most the direction of the link
        // and leave ProcessUsage empty. Document and Waste imply a direction and are also written
        // as ProcessUsage.
        const wchar_t* processUsage;
    } cases[] = {
        {L"RunList", JDFNode::ProcessUsage_Document, JDFResource::Class_Parameter, JDFResourceLink::Usage_Input,
         L"Document"},
        {L"ApprovalParams", JDFNode::ProcessUsage_AnyInput, JDFResource::Class_Parameter,
         JDFResourceLink::Usage_Input, L""},
        {L"Component", JDFNode::ProcessUsage_AnyOutput, JDFResource::Class_Quantity, JDFResourceLink::Usage_Output,
         L""},
        {L"Component", JDFNode::ProcessUsage_Waste, JDFResource::Class_Quantity, JDFResourceLink::Usage_Output,
         L"Waste"},
        {L"Media", JDFNode::ProcessUsage_Any, JDFResource::Class_Consumable, JDFResourceLink::Usage_Input, L""},
        {L"ProofingIntent", JDFNode::ProcessUsage_AnyInput, JDFResource::Class_Intent, JDFResourceLink::Usage_Input,
         L""},
    };
    JDFNode product = Parse(PRODUCT);
    std::set<WString> ids;
    for (const auto& c : cases)
    {
        const JDFResource resource = product.AppendMatchingResource(c.name, c.usage, JDFNode::DefJDFNode);
        const std::string what = WString(c.name).GetUTF8String();
        // The resource sits in a ResourcePool, so its grandparent is the node that owns the pool.
        EXPECT_EQ(resource.GetParentNode().GetParentNode(), product) << what;
        EXPECT_EQ(resource.GetClass(), c.resourceClass) << what;
        EXPECT_EQ(resource.GetResStatus(), JDFResource::Status_Unavailable) << what;
        // The link just made is the last child of the link pool, so it has to be read before the
        // next resource is appended.
        const JDFResourceLink link(product.GetResourceLinkPool().GetChildElementVector().back());
        EXPECT_EQ(link.GetNodeName(), WString(c.name) + L"Link") << what;
        EXPECT_EQ(link.GetrRef(), resource.GetID()) << what;
        EXPECT_EQ(link.GetUsage(), c.linkUsage) << what;
        EXPECT_EQ(link.GetProcessUsage(), c.processUsage) << what;
        ids.insert(resource.GetID());
    }
    // The table appends Component twice, so this also shows that resources of the same name get
    // different IDs.
    EXPECT_EQ(ids.size(), std::size(cases));

    // The resource may live in an ancestor's pool.
    JDFNode group = product.GetvJDFNode(L"ProcessGroup").front();
    // The last argument names the node whose pool takes the resource, while the link still goes to
    // the group.
    const JDFResource shared = group.AppendMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput, product);
    EXPECT_EQ(shared.GetParentNode().GetParentNode(), product);
    // The group finds the resource through its own link. The other Media elements in the product's
    // pool are not linked from the group and do not match.
    EXPECT_EQ(group.GetMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput), shared);
}

TEST(NodeCreationTest, LinkingAgainReturnsTheLinkUnlessForced)
{
    JDFNode product = Parse(PRODUCT);
    JDFNode group = product.GetvJDFNode(L"ProcessGroup").front();
    const JDFResource media = product.GetChildByTagName(L"Media");

    const JDFResourceLink first = group.LinkResource(media, true, false);
    // A second request with the same arguments returns the existing link and adds nothing.
    EXPECT_EQ(group.LinkResource(media, true, false), first);
    EXPECT_NE(group.LinkResource(media, false, false), first);
    EXPECT_NE(group.LinkResource(media, true, true), first);
    // Four calls leave three links: the first one, one for the other usage, and one that was
    // forced although an equal link existed.
    EXPECT_EQ(group.GetResourceLinkPool().NumChildElements(L"MediaLink"), 3);

    // A resource without ID gets one so that the link can point at it.
    JDFResource bare(product.GetChildByTagName(L"ResourcePool").AppendElement(L"RenderingParams"));
    const JDFResourceLink link = group.LinkResource(bare, true, false);
    EXPECT_FALSE(bare.GetID().empty());
    // The target is found through rRef, so this holds only if the new ID was written to the
    // resource itself and not just to the link.
    EXPECT_EQ(link.GetTarget(), bare);

    EXPECT_THROW(group.LinkResource(JDFResource(), true, false), JDFException);
}

TEST(NodeCreationTest, LinkDetailsReadAndWrite)
{
    JDFNode node = Parse("<JDF Type=\"Combined\"><ResourceLinkPool><ComponentLink rRef=\"C\" Usage=\"Output\">"
                         "<AmountPool><PartAmount Amount=\"3\"/><PartAmount/></AmountPool></ComponentLink>"
                         "</ResourceLinkPool></JDF>");
    JDFResourceLink link = node.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0);
    const std::vector<JDFPartAmount> parts = link.GetAmountPool().GetPartAmountVector();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].GetAmount(), 3);
    // A PartAmount without Amount still counts as an entry, and HasAttribute is what tells a
    // missing amount from a written one.
    EXPECT_FALSE(parts[1].HasAttribute(L"Amount"));

    link.SetAmount(7);
    // A whole amount is written without decimals, on the link itself and not in its AmountPool.
    EXPECT_EQ(link.GetAttribute(L"Amount"), L"7");
    link.SetCombinedProcessIndex(JDFIntegerList({0, 1}));
    // The list is stored as text with one blank between the numbers, and reading it back gives the
    // same values in the same order.
    EXPECT_EQ(link.GetAttribute(L"CombinedProcessIndex"), L"0 1");
    EXPECT_EQ(link.GetCombinedProcessIndex().GetValues(), (std::vector<int>{0, 1}));
}

TEST(NodeCreationTest, IntegerListText)
{
    const struct
    {
        const wchar_t* text;
        std::vector<int> values;
        // Runs of blanks and tabs separate numbers and may surround them, and empty text is a
        // valid empty list. Text that is not wholly made of integers throws instead of being cut
        // short, so 1.5 does not become 1. 99999999999 is well formed but exceeds 2147483647, the
        // largest 32-bit int.
        bool valid;
    } cases[] = {
        {L"0 1", {0, 1}, true}, {L"  4\t-2 ", {4, -2}, true}, {L"", {}, true},
        {L"1.5", {}, false},    {L"a", {}, false},            {L"99999999999", {}, false},
    };
    for (const auto& c : cases)
    {
        if (c.valid)
            EXPECT_EQ(JDFIntegerList(WString(c.text)).GetValues(), c.values) << WString(c.text).GetUTF8String();
        else
            EXPECT_THROW(JDFIntegerList(WString(c.text)), JDFException) << WString(c.text).GetUTF8String();
    }
}

TEST(NodeCreationTest, CreatedAuditsCarryIDTimeAuthorAndReference)
{
    JDFNode product = Parse(PRODUCT);
    const time_t before = time(nullptr);
    JDFAuditPool pool = product.GetCreateAuditPool();
    // A second call returns the same pool rather than adding another.
    EXPECT_EQ(product.GetCreateAuditPool(), pool);

    // An empty author and a null element leave their attributes out altogether, while the next
    // call takes the ref value from the product's ID, n1.
    const JDFCreated plain = pool.AddCreated(L"", JDFElement());
    const JDFCreated referring = pool.AddCreated(L"Step", product);
    EXPECT_FALSE(plain.HasAttribute(L"Author"));
    EXPECT_FALSE(plain.HasAttribute(L"ref"));
    EXPECT_EQ(referring.GetAuthor(), L"Step");
    EXPECT_EQ(referring.GetAttribute(L"ref"), L"n1");
    EXPECT_NE(plain.GetID(), referring.GetID());
    // The time stamp must lie between the start of the test and now, with one second of slack on
    // each side for rounding to whole seconds.
    EXPECT_GE(referring.GetTimeStamp().GetSecondsSinceEpoch(), before - 1);
    EXPECT_LE(referring.GetTimeStamp().GetSecondsSinceEpoch(), time(nullptr) + 1);
    // Just the two entries added here, so creating the pool adds no Created audit of its own.
    EXPECT_EQ(product.GetAuditPool().NumChildElements(L"Created"), 2);
}

TEST(NodeCreationTest, DigitalPrintingParamsFindTheirMedia)
{
    const JDFNode root = Parse("<JDF Type=\"DigitalPrinting\"><ResourcePool>"
                               "<Media ID=\"M1\"/><RenderingParams ID=\"R1\"/>"
                               "<DigitalPrintingParams ID=\"D1\"><Media ID=\"M0\"/></DigitalPrintingParams>"
                               "<DigitalPrintingParams ID=\"D2\"/>"
                               "<DigitalPrintingParams ID=\"D3\"><MediaRef rRef=\"R1\"/></DigitalPrintingParams>"
                               "<DigitalPrintingParams ID=\"D4\"><MediaRef rRef=\"gone\"/></DigitalPrintingParams>"
                               "</ResourcePool></JDF>");
    const vElement params = root.GetChildrenByTagName(L"DigitalPrintingParams");
    ASSERT_EQ(params.size(), 4u);
    // D1 contains its Media directly. D2 has none, D3 refers to an element of another kind, and D4
    // to an ID that does not exist; these three give a null Media rather than an exception.
    EXPECT_EQ(JDFDigitalPrintingParams(params[0]).GetMedia().GetID(), L"M0");
    EXPECT_TRUE(JDFDigitalPrintingParams(params[1]).GetMedia().isNull());
    EXPECT_TRUE(JDFDigitalPrintingParams(params[2]).GetMedia().isNull());
    EXPECT_TRUE(JDFDigitalPrintingParams(params[3]).GetMedia().isNull());

    JDFDigitalPrintingParams referring(params[1]);
    // The first Media in the document is M1 from the pool, not the M0 nested in D1. The call adds
    // a MediaRef to D2, whose GetMedia was null before and now resolves to M1.
    const JDFRefElement reference = referring.RefMedia(JDFMedia(root.GetChildByTagName(L"Media")));
    EXPECT_EQ(reference.GetNodeName(), L"MediaRef");
    EXPECT_EQ(reference.GetrRef(), L"M1");
    EXPECT_EQ(referring.GetMedia().GetID(), L"M1");
}

TEST(NodeCreationTest, ComponentTypesReadInOrder)
{
    const struct
    {
        const char* attribute;
        std::vector<JDFComponent::EnumComponentType> types;
    } cases[] = {
        {"Proof Sheet", {JDFComponent::ComponentType_Proof, JDFComponent::ComponentType_Sheet}},
        {"FinalProduct", {JDFComponent::ComponentType_FinalProduct}},
        {"Bogus  Proof", {JDFComponent::ComponentType_Unknown, JDFComponent::ComponentType_Proof}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("<Component ComponentType=\"") + c.attribute + "\"/>";
        JDFParser parser;
        ASSERT_TRUE(parser.StringParse(text));
        EXPECT_EQ(JDFComponent(parser.GetDocument().GetRoot()).GetComponentType(), c.types) << c.attribute;
    }

    JDFParser parser;
    ASSERT_TRUE(parser.StringParse("<Component/>"));
    JDFComponent component(parser.GetDocument().GetRoot());
    component.SetComponentType({JDFComponent::ComponentType_Proof, JDFComponent::ComponentType_Sheet});
    // Writing uses the same names as reading, in the order given and separated by one blank.
    EXPECT_EQ(component.GetAttribute(L"ComponentType"), L"Proof Sheet");
}

TEST(NodeCreationTest, NewIDsAreDistinctNamesOfTheirKind)
{
    JDFNode product = Parse(PRODUCT);
    std::set<WString> ids;
    for (int i = 0; i < 200; ++i)
    {
        const WString id = product.AppendMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput).GetID();
        // The prefix keeps the ID a valid XML name, which must not start with a digit.
        ASSERT_EQ(id.compare(0, 2, L"r_"), 0) << id.GetUTF8String();
        ids.insert(id);
    }
    // The set drops duplicates, so a single repeated ID would leave fewer than 200 entries.
    EXPECT_EQ(ids.size(), 200u);
}
