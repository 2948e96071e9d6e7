/*
 * Runs the intent conversion on a product ticket read from a fixture file and checks the Combined
 * process node it leaves below the product. Most tests edit the fixture's text first and then
 * parse and convert it, so a case differs from the working ticket in a known place. Convert fills
 * m_root and m_node, and the lookups read the result from m_root afterwards. Refused tickets are
 * checked by return code and log text, and the last two tests call the converter's size and
 * coating functions directly.
 */
#include "IntentConverter.h"

#include "LogCapture.h"
#include "StepTestSupport.h"

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const std::string ART_DELIVERY = std::string(TEST_DATA_DIR) + "/artdelivery.jdf";

class IntentConverterTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = std::make_unique<CStepTestFolder>(TEST_WORK_DIR); }
    void TearDown() override { m_folder.reset(); }

    // Runs the step on the ticket's root node; m_node is what the step left.
    int Convert(const std::string& ticket)
    {
        // m_root stays on the parsed ticket while m_node is handed to the step, so a test can see
        // where the step left it. The next call replaces both.
        m_root = ParseTicket(ticket);
        m_node = m_root;
        CIntentConverter converter;
        return converter.Process(L"QE-1", m_node, 0);
    }

    JDF::JDFNode Combined() const
    {
        const JDF::vJDFNode nodes = m_root.GetvJDFNode(L"Combined");
        // A count other than one is reported but does not stop the test, since a fatal ASSERT
        // cannot be used in a function that returns a value. The null node below covers the empty
        // case.
        EXPECT_EQ(nodes.size(), 1u);
        return nodes.empty() ? JDF::JDFNode() : nodes.front();
    }

    // The combined node's input resource of the name.
    static JDF::JDFResource Input(const JDF::JDFNode& combined, const wchar_t* name)
    {
        return combined.GetMatchingResource(name, JDF::JDFNode::ProcessUsage_AnyInput);
    }
    static JDF::WString IndexOf(const JDF::JDFNode& combined, const wchar_t* name)
    {
        // Reads the index from the link, not from the resource. It says which names in Types,
        // counted from 0, use the resource.
        return combined.GetMatchingLink(name, JDF::JDFNode::ProcessUsage_Any, 0).GetAttribute(L"CombinedProcessIndex");
    }

    // Gives the ticket as text, so that a test can edit it before it is parsed.
    static std::string ArtDelivery() { return ReadFixture(ART_DELIVERY); }

    std::unique_ptr<CStepTestFolder> m_folder;
    JDF::JDFNode m_root;
    JDF::JDFNode m_node;
};
} // namespace

TEST_F(IntentConverterTest, ArtDeliveryStyleBecomesOneCombinedNodeOfTheProduct)
{
    ASSERT_EQ(Convert(ArtDelivery()), 0);
    // The step leaves the caller on the product, not on the new combined node.
    EXPECT_EQ(m_node, m_root);

    const JDF::JDFNode combined = Combined();
    EXPECT_EQ(combined.GetParentJDF(), m_root);
    EXPECT_EQ(combined.GetAttribute(L"Types"),
              L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Stitching");
    EXPECT_EQ(combined.GetStatus(), JDF::JDFElement::Status_Ready);
    EXPECT_EQ(combined.GetAttribute(L"Activation"), L"Active");

    const JDF::JDFResourceLink runList = combined.GetMatchingLink(L"RunList", JDF::JDFNode::ProcessUsage_Any, 0);
    // This is the ID of the run list inside the ticket's ArtDelivery, so the existing resource is
    // linked and not a new one. Indexes 0 and 1 are LayoutPreparation and Imposition.
    EXPECT_EQ(runList.GetrRef(), L"rl");
    EXPECT_EQ(runList.GetAttribute(L"ProcessUsage"), L"Document");
    EXPECT_EQ(runList.GetAttribute(L"CombinedProcessIndex"), L"0 1");
    // By position in Types, 2 is Interpreting, 3 is Rendering and 4 is DigitalPrinting.
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> indexes = {
        {L"LayoutPreparationParams", L"0"}, {L"ColorantControl", L"2"}, {L"RenderingParams", L"3"},
        {L"DigitalPrintingParams", L"4"},   {L"Media", L"4"}};
    for (const auto& [name, index] : indexes)
    {
        EXPECT_EQ(IndexOf(combined, name), index) << JDF::WString(name).GetUTF8String();
        EXPECT_EQ(Input(combined, name).GetResStatus(), JDF::JDFResource::Status_Available);
    }
    EXPECT_EQ(Input(combined, L"LayoutPreparationParams").GetAttribute(L"Sides"), L"TwoSidedFlipX");
    EXPECT_EQ(Input(combined, L"ColorantControl").GetAttribute(L"ProcessColorModel"), L"DeviceCMYK");

    const JDF::JDFResourceLink component = combined.GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput, 0);
    EXPECT_EQ(component.GetrRef(), L"c_out");
    EXPECT_EQ(component.GetAttribute(L"Amount"), L"250");

    const JDF::JDFResource stitching = Input(combined, L"StitchingParams");
    EXPECT_EQ(stitching.GetAttribute(L"StitchType"), L"Saddle");
    EXPECT_EQ(stitching.GetAttribute(L"ReferenceEdge"), L"Left");
    EXPECT_EQ(stitching.GetAttribute(L"NumberOfStitches"), L"2");
    EXPECT_EQ(stitching.GetResStatus(), JDF::JDFResource::Status_Available);
    // Unlike the inputs above, the StitchingParams link carries no process index.
    EXPECT_FALSE(combined.GetMatchingLink(L"StitchingParams", JDF::JDFNode::ProcessUsage_Any, 0)
                     .HasAttribute(L"CombinedProcessIndex"));

    const JDF::KElement created = combined.GetAuditPool().GetElement(L"Created");
    EXPECT_EQ(created.GetAttribute(L"AgentName"), TEST_AGENT_NAME);
    EXPECT_EQ(created.GetAttribute(L"AgentVersion"), TEST_AGENT_VERSION);
    // The minimal node further down gets an Author text, but this style leaves it out.
    EXPECT_FALSE(created.HasAttribute(L"Author"));
}

// One case per rule: the fixture edited, and what the combined node's
// resources then carry (an empty value: the attribute is not set).
TEST_F(IntentConverterTest, IntentValuesMapOntoTheProcessResources)
{
    struct SCase
    {
        std::string from;
        std::string to;
        const wchar_t* resource;
        const wchar_t* attribute;
        const wchar_t* value;
    };
    // Colour names are matched exactly: CMYK and SWOP both give DeviceCMYK, while cmyk in lower
    // case gives nothing. A StitchNumber with Preferred 4 and Actual 3 is expected to give 4. In
    // the last row StitchingParams still exists without a binding type, but has no stitch count.
    const std::vector<SCase> cases = {
        {"TwoSidedHeadToHead", "OneSided", L"LayoutPreparationParams", L"Sides", L"OneSidedFront"},
        {"TwoSidedHeadToHead", "TwoSidedHeadToFoot", L"LayoutPreparationParams", L"Sides", L"TwoSidedFlipY"},
        {"TwoSidedHeadToHead", "OneSidedBack", L"LayoutPreparationParams", L"Sides", L""},
        {"\"CMYK\"", "\"SWOP\"", L"ColorantControl", L"ProcessColorModel", L"DeviceCMYK"},
        {"\"CMYK\"", "\"Monochrome\"", L"ColorantControl", L"ProcessColorModel", L"DeviceGray"},
        {"\"CMYK\"", "\"cmyk\"", L"ColorantControl", L"ProcessColorModel", L""},
        {"Actual=\"Left\"", "Actual=\"Top\"", L"StitchingParams", L"ReferenceEdge", L"Top"},
        {"Actual=\"Left\"", "Actual=\"Bottom\"", L"StitchingParams", L"ReferenceEdge", L"Bottom"},
        {"Actual=\"Left\"", "Actual=\"Right\"", L"StitchingParams", L"ReferenceEdge", L"Right"},
        {"Actual=\"Left\"", "Actual=\"Middle\"", L"StitchingParams", L"ReferenceEdge", L""},
        {"SaddleStitch", "RingBinding", L"HoleMakingParams", L"HoleType", L"R3i-US"},
        {"SaddleStitch", "RingBinding", L"HoleMakingParams", L"HoleReferenceEdge", L"Left"},
        {"<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/>",
         "<SideStitching><StitchNumber Preferred=\"4\" Actual=\"3\" DataType=\"IntegerSpan\"/></SideStitching>",
         L"StitchingParams", L"StitchType", L"Side"},
        {"<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/>",
         "<SideStitching><StitchNumber Preferred=\"4\" Actual=\"3\" DataType=\"IntegerSpan\"/></SideStitching>",
         L"StitchingParams", L"NumberOfStitches", L"4"},
        {"<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/>", "", L"StitchingParams",
         L"NumberOfStitches", L""},
    };
    for (const SCase& rule : cases)
    {
        SCOPED_TRACE(rule.to);
        ASSERT_EQ(Convert(Edited(ArtDelivery(), rule.from, rule.to)), 0);
        const JDF::JDFResource resource = Input(Combined(), rule.resource);
        // Rows that expect an empty value could otherwise pass on a resource that is not there.
        ASSERT_FALSE(resource.isNull());
        EXPECT_EQ(resource.GetAttribute(rule.attribute), rule.value);
    }

    // A side stitch type gives no binding in this style.
    ASSERT_EQ(Convert(Edited(ArtDelivery(), "SaddleStitch", "SideStitch")), 0);
    // The rows above get a side stitch from a SideStitching element with no BindingType beside it.
    // The type name SideStitch adds neither stitching nor hole making.
    EXPECT_EQ(Combined().GetAttribute(L"Types"), L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting");
    EXPECT_TRUE(Input(Combined(), L"StitchingParams").isNull());
    EXPECT_TRUE(Input(Combined(), L"HoleMakingParams").isNull());

    // From JDF 1.3 on, Sides is an attribute of the LayoutIntent.
    const std::string sidesAttribute =
        Edited(Edited(ArtDelivery(), "<Sides Actual=\"TwoSidedHeadToHead\" DataType=\"EnumerationSpan\"/>", ""),
               "<LayoutIntent ID=\"li\"", "<LayoutIntent Sides=\"SIDES\" ID=\"li\"");
    // The word SIDES in the edited ticket is a slot that each row fills. The results are the same
    // as for the Sides element in the table above.
    const std::vector<std::pair<std::string, const wchar_t*>> sides = {{"OneSided", L"OneSidedFront"},
                                                                       {"TwoSidedHeadToHead", L"TwoSidedFlipX"},
                                                                       {"TwoSidedHeadToFoot", L"TwoSidedFlipY"},
                                                                       {"OneSidedBack", L""}};
    for (const auto& [intent, process] : sides)
    {
        SCOPED_TRACE(intent);
        ASSERT_EQ(Convert(Edited(sidesAttribute, "SIDES", intent)), 0);
        EXPECT_EQ(Input(Combined(), L"LayoutPreparationParams").GetAttribute(L"Sides"), process);
    }
}

// The amount is handled as text: 12.50 keeps its last zero, which a trip through a number would
// drop. With no Amount on the ticket the link gets 1.
TEST_F(IntentConverterTest, ComponentAmountIsCopiedAsWrittenOrBecomesOne)
{
    ASSERT_EQ(Convert(Edited(ArtDelivery(), " Amount=\"250\"", "")), 0);
    EXPECT_EQ(Combined().GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput, 0).GetAttribute(L"Amount"),
              L"1");
    ASSERT_EQ(Convert(Edited(ArtDelivery(), "Amount=\"250\"", "Amount=\"12.50\"")), 0);
    EXPECT_EQ(Combined().GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput, 0).GetAttribute(L"Amount"),
              L"12.50");
}

TEST_F(IntentConverterTest, AnArtDeliveryWithoutContentLeavesAnEmptyCombinedNode)
{
    // The search text has to match the fixture down to its line breaks and indents, so a change to
    // the layout of that file needs the same change here.
    const std::string withoutRunList =
        Edited(ArtDelivery(),
               "<RunList ID=\"rl\" Class=\"Parameter\" Status=\"Available\">\n"
               "          <LayoutElement><FileSpec URL=\"http://host/flyer.pdf\" UserFileName=\"flyer.pdf\"/>"
               "</LayoutElement>\n        </RunList>",
               "");
    for (const std::string& ticket :
         {withoutRunList, Edited(Edited(ArtDelivery(), "<ArtDelivery ", "<Other "), "</ArtDelivery>", "</Other>")})
    {
        CLogCapture log;
        // A missing RunList and a missing ArtDelivery end with the same code. Both still leave a
        // Combined node, which has an audit entry but no resource links.
        EXPECT_EQ(Convert(ticket), -2);
        EXPECT_EQ(m_node, m_root);
        const JDF::JDFNode combined = Combined();
        EXPECT_TRUE(combined.GetResourceLinkPool().isNull());
        EXPECT_FALSE(combined.GetAuditPool().GetElement(L"Created").isNull());
        // The two tickets log different messages, so either one is accepted.
        EXPECT_TRUE(log.Contains(L"No RunList element Found") || log.Contains(L"No ArtDelivery element Found"));
    }
}

TEST_F(IntentConverterTest, OtherProductTicketsGetAMinimalNodeAndFail)
{
    // An ArtDeliveryIntent beside a child product is neither style.
    const std::string withChild =
        Edited(ArtDelivery(), "</ResourceLinkPool>",
               "</ResourceLinkPool><JDF ID=\"n_child\" Type=\"Product\" JobPartID=\"P1.1\" Status=\"Waiting\"/>");
    CLogCapture log;
    // Amount 0 is not copied: the component link below has to say 1.
    EXPECT_EQ(Convert(Edited(withChild, "Amount=\"250\"", "Amount=\"0\"")), -1);
    EXPECT_EQ(m_node, m_root);
    EXPECT_TRUE(log.Contains(L"unrecognized Intent Ticket - build a minimal null DP node"));
    const JDF::JDFNode combined = Combined();
    EXPECT_EQ(combined.GetAttribute(L"Types"), L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting");
    const JDF::JDFResource runList = Input(combined, L"RunList");
    ASSERT_FALSE(runList.isNull());
    // The minimal node links another run list, although the ticket has one with the ID rl.
    EXPECT_NE(runList.GetID(), L"rl");
    EXPECT_EQ(IndexOf(combined, L"RunList"), L"0 1");
    EXPECT_EQ(IndexOf(combined, L"DigitalPrintingParams"), L"4");
    // No Media is linked here, unlike in the full conversion.
    EXPECT_TRUE(Input(combined, L"Media").isNull());
    EXPECT_EQ(combined.GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput, 0).GetAttribute(L"Amount"),
              L"1");
    EXPECT_EQ(combined.GetAuditPool().GetElement(L"Created").GetAttribute(L"Author"),
              L"Added Minimal DP Process Node From Product Intent Resources");
    EXPECT_EQ(combined.GetDescriptiveName(), L"IDS_DEFAULT_JDF_DESC_NAME");
}

TEST_F(IntentConverterTest, TicketsWithoutAnActiveProductAreRefused)
{
    {
        CLogCapture log;
        // A default constructed node is null. Process has to report it with -1 and a log line.
        JDF::JDFNode none;
        CIntentConverter converter;
        EXPECT_EQ(converter.Process(L"QE-0", none, 0), -1);
        EXPECT_TRUE(log.Contains(L" Inside CIntentConverter::Process() - JDFNode is NULL"));
    }
    {
        CLogCapture log;
        // The search text runs from Status into Version, which sets the intended start tag apart
        // from others that only have a Status.
        EXPECT_EQ(Convert(Edited(ArtDelivery(), "Status=\"Waiting\" Version", "Activation=\"Held\" Status=\"Waiting\" Version")), -2);
        EXPECT_TRUE(log.Contains(L"Product Print Node Not Active - Failed"));
        // The code is the same -2 as for an ArtDelivery without content, but here no Combined node
        // is added.
        EXPECT_TRUE(m_root.GetvJDFNode(L"Combined").empty());
    }
    {
        // A DigitalPrinting process gets its name default, then there is no product.
        CLogCapture log;
        EXPECT_EQ(Convert("<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n\" Type=\"DigitalPrinting\" "
                          "Status=\"Waiting\" Version=\"1.3\"/>"),
                  -1);
        EXPECT_TRUE(log.Contains(L"FindProductNode - failed"));
        // The name is written before the product is looked for, so a call that fails still changes
        // the ticket.
        EXPECT_EQ(m_root.GetDescriptiveName(), L"IDS_DEFAULT_JDF_DESC_NAME");
    }
}

TEST_F(IntentConverterTest, SizesSnapToTheIsoSheetsOrRoundToOneDecimal)
{
    CIntentConverter converter;
    // A value up to 1 point from a sheet side snaps to it: 596 to 595, 841 to 842, 1192 to 1191.
    // At 1.04 points away, 1189.96 is only rounded, to 1190, and 596.5 stays as it is. The 1e12
    // row shows that large values come through unchanged; ten times that number would not fit a
    // 32-bit integer.
    const std::vector<std::pair<double, double>> cases = {
        {595.28, 595},  {595, 595},     {596, 595},     {596.5, 596.5}, {594.99, 595},  {841.89, 842},
        {841, 842},     {842.01, 842},  {1190.55, 1191}, {1192, 1191},  {1189.96, 1190}, {210.26, 210.3},
        {210.24, 210.2}, {0, 0},        {-3.14, -3.0},  {1e12, 1e12}};
    // Allows for the last binary digits, since 210.3 has no exact double value.
    for (const auto& [points, rounded] : cases)
        EXPECT_DOUBLE_EQ(converter.RoundedPoints(points), rounded) << points;
}

TEST_F(IntentConverterTest, CoatingsMapByName)
{
    CIntentConverter converter;
    // Values 0 to 6 keep their number, while 7 becomes 9 and 8 becomes 10, so a plain cast between
    // the two lists would be wrong for those. Numbers outside the list, here 9, 12 and -1, give 1.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {2, 2}, {3, 3},  {4, 4},  {5, 5},
                                                    {6, 6}, {7, 9}, {8, 10}, {9, 1}, {12, 1}, {-1, 1}};
    for (const auto& [intent, media] : cases)
    {
        // Front and back go through separate functions but have to agree, so a new coating needs
        // an entry in both.
        EXPECT_EQ(converter.ItoP_Media_Front_Coating(intent), media) << intent;
        EXPECT_EQ(converter.ItoP_Media_Back_Coating(intent), media) << intent;
    }
}
