/*
 * Runs the converter on fixture tickets and checks the ticket it leaves behind. Convert uses a
 * fresh converter for each run, OnlyChild picks a node the run added, and LinksOf flattens its
 * links into comparable values. Variants of a ticket are made by editing fixture text before
 * parsing, so the search strings have to match the fixtures.
 */
#include "ProcessGroupConverter.h"

#include "StepTestSupport.h"

#include "jdf/JDFAudit.h"
#include "jdf/JDFIntegerList.h"
#include "jdf/JDFResourceKinds.h"

#include <gtest/gtest.h>

#include <vector>

using JDF::JDFNode;
using JDF::JDFResource;
using JDF::JDFResourceLink;
using JDF::WString;

namespace
{
// Repeated here rather than shared with the converter, so a change to its list shows up as a
// failure.
const std::vector<WString> COMBINED_TYPES = {L"LayoutPreparation", L"Imposition", L"Interpreting", L"Rendering",
                                             L"DigitalPrinting"};

std::string Fixture(const char* name)
{
    return ReadFixture(std::filesystem::path(TEST_DATA_DIR) / name);
}

// One link of the Combined node as the tests compare it.
struct SLink
{
    std::wstring name;
    std::wstring rRef;
    JDFResourceLink::EnumUsage usage;
    // This and amount hold raw attribute text, so an absent attribute is an empty string and
    // differs from a stated 0.
    std::wstring combinedProcessIndex;
    std::wstring amount;

    bool operator==(const SLink& other) const
    {
        return name == other.name && rRef == other.rRef && usage == other.usage &&
               combinedProcessIndex == other.combinedProcessIndex && amount == other.amount;
    }
};

// GoogleTest uses this to print a link when a comparison fails; the wide strings become UTF-8 to
// suit the narrow stream.
std::ostream& operator<<(std::ostream& out, const SLink& link)
{
    return out << WString(link.name).GetUTF8String() << " " << WString(link.rRef).GetUTF8String() << " "
               << link.usage << " [" << WString(link.combinedProcessIndex).GetUTF8String() << "] "
               << WString(link.amount).GetUTF8String();
}

// Keeps the order of the link pool, which lets the tests check the order of linking as well.
std::vector<SLink> LinksOf(const JDFNode& node)
{
    std::vector<SLink> links;
    for (const JDF::KElement& element : node.GetResourceLinkPool().GetChildElementVector())
    {
        const JDFResourceLink link(element);
        links.push_back({link.GetNodeName(), link.GetrRef(), link.GetUsage(),
                         link.GetAttribute(L"CombinedProcessIndex"), link.GetAttribute(L"Amount")});
    }
    return links;
}

// A wrong count is reported without stopping, because ASSERT needs a void function; with no match
// a null node comes back and the caller goes on with it.
JDFNode OnlyChild(const JDFNode& node, const wchar_t* type)
{
    const JDF::vJDFNode found = node.GetvJDFNode(type, JDFNode::Activation_Unknown, true);
    EXPECT_EQ(found.size(), 1u) << WString(type).GetUTF8String();
    return found.empty() ? JDFNode() : found.front();
}

// ASSERT_EQ leaves only this helper, so the calling test goes on after a wrong audit count.
void ExpectOneCreatedAudit(const JDFNode& node, const wchar_t* author)
{
    const JDF::vElement audits = node.GetAuditPool().GetChildElementVector();
    ASSERT_EQ(audits.size(), 1u);
    const JDF::JDFCreated created(audits.front());
    EXPECT_EQ(created.GetAuthor(), author);
    EXPECT_EQ(created.GetAgentName(), TEST_AGENT_NAME);
    EXPECT_EQ(created.GetAgentVersion(), TEST_AGENT_VERSION);
    EXPECT_FALSE(created.GetID().empty());
    EXPECT_NO_THROW(created.GetTimeStamp());
}

int Convert(JDFNode& node)
{
    CProcessGroupConverter converter;
    return converter.Process(L"QE-1", node, 0);
}
} // namespace

class ProcessGroupConverterTest : public ::testing::Test
{
protected:
    CStepTestFolder m_folder{TEST_WORK_DIR};
};

// The full fixture has a RunList, DigitalPrintingParams, two Media and a Component, and lacks
// three parameter resources, so found and created resources are tested side by side.
TEST_F(ProcessGroupConverterTest, GroupResourcesAreLinkedIntoACombinedNode)
{
    JDFNode node = ParseTicket(Fixture("group_full.jdf"));
    ASSERT_EQ(Convert(node), 0);

    // The caller's node now designates the group, whose Types are gone.
    EXPECT_EQ(node.GetID(), L"n0002");
    EXPECT_FALSE(node.HasAttribute(L"Types"));

    const JDFNode combined = OnlyChild(node, L"Combined");
    EXPECT_EQ(combined.GetTypes(), COMBINED_TYPES);
    EXPECT_EQ(combined.GetStatus(), JDF::JDFElement::Status_Ready);
    EXPECT_EQ(combined.GetAttribute(L"Activation"), L"Active");
    EXPECT_EQ(combined.GetJobPartID(), L"P1.1.1");
    EXPECT_EQ(combined.GetDescriptiveName(), L"brochure.pdf");
    ExpectOneCreatedAudit(combined, L"DP Process Node From Process Group Resources");

    const std::vector<SLink> links = LinksOf(combined);
    ASSERT_EQ(links.size(), 8u);
    const auto in = JDFResourceLink::Usage_Input;
    const auto out = JDFResourceLink::Usage_Output;
    EXPECT_EQ(links[0], (SLink{L"RunListLink", L"RL1", in, L"0 1", L""}));
    // The group lacks these, so their IDs are made during the run and only name and index are
    // compared.
    const std::pair<const wchar_t*, const wchar_t*> created[] = {
        {L"LayoutPreparationParamsLink", L"0"}, {L"ColorantControlLink", L"2"}, {L"RenderingParamsLink", L"3"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(links[i + 1].name, created[i].first);
        EXPECT_EQ(links[i + 1].combinedProcessIndex, created[i].second);
    }
    EXPECT_EQ(links[4], (SLink{L"DigitalPrintingParamsLink", L"DPP1", in, L"4", L""}));
    // Media links get no CombinedProcessIndex, and an Amount only where the group's link has one:
    // M1 has 100, M2 none.
    EXPECT_EQ(links[5], (SLink{L"MediaLink", L"M1", in, L"", L"100"}));
    EXPECT_EQ(links[6], (SLink{L"MediaLink", L"M2", in, L"", L""}));
    // The group's link has no Amount of its own; its parts of 3 and 4 add up to 7.
    EXPECT_EQ(links[7], (SLink{L"ComponentLink", L"C1", out, L"", L"7"}));

    // Only the first Media is referenced from the DigitalPrintingParams.
    const JDF::JDFDigitalPrintingParams params(combined.GetMatchingResource(L"DigitalPrintingParams",
                                                                            JDFNode::ProcessUsage_AnyInput));
    EXPECT_EQ(params.GetMedia().GetID(), L"M1");
    EXPECT_EQ(params.GetChildElementVector(L"MediaRef").size(), 1u);

    const JDFNode definition = OnlyChild(node, L"ResourceDefinition");
    EXPECT_EQ(definition.GetStatus(), JDF::JDFElement::Status_Ready);
    EXPECT_EQ(definition.GetAttribute(L"Activation"), L"Active");
    ExpectOneCreatedAudit(definition, L"Resource Definition Node From Process Group");
}

TEST_F(ProcessGroupConverterTest, MissingResourcesAreCreatedAvailable)
{
    JDFNode node = ParseTicket(Fixture("group_bare.jdf"));
    ASSERT_EQ(Convert(node), 0);

    const JDFNode combined = OnlyChild(node, L"Combined");
    const struct
    {
        const wchar_t* name;
        const wchar_t* combinedProcessIndex;
        // Only the RunList is created with a named usage; the AnyInput entries leave ProcessUsage
        // empty.
        const wchar_t* processUsage;
    } expected[] = {
        {L"RunList", L"0 1", L"Document"},     {L"LayoutPreparationParams", L"0", L""},
        {L"ColorantControl", L"2", L""},       {L"RenderingParams", L"3", L""},
        {L"DigitalPrintingParams", L"4", L""},
    };
    for (const auto& wanted : expected)
    {
        const JDFResourceLink link = combined.GetMatchingLink(wanted.name, JDFNode::ProcessUsage_Any, 0);
        ASSERT_FALSE(link.isNull()) << WString(wanted.name).GetUTF8String();
        EXPECT_EQ(link.GetUsage(), JDFResourceLink::Usage_Input);
        EXPECT_EQ(link.GetCombinedProcessIndex(), JDF::JDFIntegerList(WString(wanted.combinedProcessIndex)));
        EXPECT_EQ(link.GetProcessUsage(), wanted.processUsage);
        const JDFResource resource = link.GetTarget();
        EXPECT_EQ(resource.GetResStatus(), JDFResource::Status_Available);
        EXPECT_EQ(resource.GetClass(), JDFResource::Class_Parameter);
        // Two levels up, past the resource pool, is the Combined node: created resources live
        // there and not in the group.
        EXPECT_EQ(resource.GetParentNode().GetParentNode(), combined);
    }

    const JDFResourceLink componentLink = combined.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0);
    EXPECT_EQ(componentLink.GetAmount(), 1);
    const JDF::JDFComponent component(componentLink.GetTarget());
    EXPECT_EQ(component.GetClass(), JDFResource::Class_Quantity);
    EXPECT_FALSE(component.GetComponentType().empty());

    EXPECT_EQ(combined.GetDescriptiveName(), L"IDS_DEFAULT_JDF_DESC_NAME");
    EXPECT_TRUE(node.GetvJDFNode(L"ResourceDefinition").empty());
    EXPECT_FALSE(node.HasAttribute(L"Types"));
}

TEST_F(ProcessGroupConverterTest, OutputAmountComesFromTheGroupsComponentLink)
{
    // Must match the fixture text with its line breaks and indentation, since some cases replace
    // it as a whole. Its parts give 3 + 4 and one without Amount, so 7.
    const std::string pool = "<AmountPool>\n"
                             "          <PartAmount Amount=\"3\"><Part SheetName=\"S1\"/></PartAmount>\n"
                             "          <PartAmount Amount=\"4\"><Part SheetName=\"S2\"/></PartAmount>\n"
                             "          <PartAmount><Part SheetName=\"S3\"/></PartAmount>\n"
                             "        </AmountPool>";
    const std::string link = "<ComponentLink rRef=\"C1\" Usage=\"Output\">";
    const struct
    {
        const char* what;
        std::string from;
        std::string to;
        // Expected on the Combined node's link: 12 beats the pool's 7, and a pool that sums to 0,
        // or no pool, gives 1.
        double amount;
    } cases[] = {
        {"link amount wins", link, "<ComponentLink rRef=\"C1\" Usage=\"Output\" Amount=\"12\">", 12},
        {"sum of part amounts", link, link, 7},
        {"part amounts without Amount", pool, "<AmountPool><PartAmount/><PartAmount/></AmountPool>", 1},
        {"part amounts summing to zero", pool, "<AmountPool><PartAmount Amount=\"0\"/></AmountPool>", 1},
        {"neither", pool, "", 1},
    };
    // Equal from and to leave the ticket unchanged, as in the sum case.
    for (const auto& c : cases)
    {
        JDFNode node = ParseTicket(Edited(Fixture("group_full.jdf"), c.from, c.to));
        ASSERT_EQ(Convert(node), 0) << c.what;
        const JDFNode combined = OnlyChild(node, L"Combined");
        EXPECT_EQ(combined.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0).GetAmount(), c.amount)
            << c.what;
    }
}

TEST_F(ProcessGroupConverterTest, TicketsWithoutAnActiveGroupAreNotConverted)
{
    // A lone DigitalPrinting node only gets its name; there is no group.
    JDFNode node = ParseTicket(Fixture("dp_only.jdf"));
    // A second handle on the same node, kept to show that the caller's node is not re-seated.
    const JDFNode original = node;
    // NeedsProcessConversion returns 0 here, but the search for a group then fails, hence -1.
    EXPECT_EQ(Convert(node), -1);
    EXPECT_EQ(node, original);
    // The name is set during the check, so it stays although the call returns -1.
    EXPECT_EQ(node.GetDescriptiveName(), L"poster.pdf");
    EXPECT_TRUE(node.GetvJDFNode(L"Combined").empty());

    // A group whose inherited Activation is not Active stays as it was.
    node = ParseTicket(Fixture("group_inactive.jdf"));
    // The whole ticket is compared as text, so an edit made before the -2 would show.
    const WString before = node.ToString();
    EXPECT_EQ(Convert(node), -2);
    EXPECT_EQ(node.ToString(), before);

    JDFNode null;
    EXPECT_EQ(Convert(null), -1);
}

// The cases add or take away one source at a time: a name on the node wins, then the file name
// reached through the run list, then the fallback.
TEST_F(ProcessGroupConverterTest, DescriptiveNameFallsBackInOrder)
{
    const std::string dpOnly = Fixture("dp_only.jdf");
    // The opening of the root element in both fixtures used here; appending to it adds an
    // attribute to the root node.
    const std::string root = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n0001\"";
    const struct
    {
        const char* what;
        std::string ticket;
        bool named;
        const wchar_t* name;
    } cases[] = {
        {"own name kept", Edited(dpOnly, root, root + " DescriptiveName=\"Mine\""), true, L"Mine"},
        {"first FileSpec with a UserFileName", dpOnly, true, L"poster.pdf"},
        {"run list without UserFileName", Edited(dpOnly, " UserFileName=\"poster.pdf\"", ""), true,
         L"IDS_DEFAULT_JDF_DESC_NAME"},
        {"no run list", Edited(dpOnly, "<RunListLink rRef=\"RL1\" Usage=\"Input\"/>", ""), true,
         L"IDS_DEFAULT_JDF_DESC_NAME"},
    };
    for (const auto& c : cases)
    {
        // The const node is still named: SetDefaultDPValues copies the handle, and both refer to
        // one ticket element.
        const JDFNode node = ParseTicket(c.ticket);
        CProcessGroupConverter converter;
        EXPECT_EQ(converter.SetDefaultDPValues(node), 0) << c.what;
        EXPECT_EQ(node.GetDescriptiveName(), c.name) << c.what;
    }

    // An ancestor's name is inherited: the child gets none of its own.
    const JDFNode full = ParseTicket(Edited(Fixture("group_full.jdf"), root, root + " DescriptiveName=\"Job\""));
    // Conversion can start at the group itself as well as at the root.
    JDFNode group = full.GetvJDFNode(L"ProcessGroup").front();
    ASSERT_EQ(Convert(group), 0);
    EXPECT_FALSE(OnlyChild(group, L"Combined").HasAttribute(L"DescriptiveName"));

    CProcessGroupConverter converter;
    EXPECT_EQ(converter.SetDefaultDPValues(JDFNode()), -1);
}
