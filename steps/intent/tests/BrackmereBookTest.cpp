/*
 * Builds small book tickets as text, runs the intent conversion on them and checks the single
 * Combined process node it adds. A test describes its sections, BookTicket turns them into JDF,
 * Convert parses and processes the ticket, and the fixture's lookups then read the result out of
 * m_book, so Convert has to run first. The section that fills the whole resources is checked at
 * the top of a resource, the other sections in partitions keyed by page range. A derived fixture
 * calls the run list helpers directly, without converting a ticket.
 */
#include "BookTicket.h"
#include "IntentConverter.h"

#include "LogCapture.h"
#include "StepTestSupport.h"

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <chrono>

using JDF::JDFNode;
using JDF::JDFResource;

namespace
{
// An A4 page in points. The fractions matter: the expected trim size 595 842 shows that each side
// was snapped to a whole number.
const std::string A4_PAGE = FinishedSize("595.28 841.89 0");
// Right comes back as ReferenceEdge and SheetLay in the saddle stitched test, so changing the side
// here changes those expectations.
const std::string SADDLE = "<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/>"
                           "<BindingSide Actual=\"Right\" DataType=\"EnumerationSpan\"/>";

// One section with a single file. The file name comes from the product type, so Body gives
// Body.pdf, and two sections of one type name the same file. Colour and media stay empty, which
// leaves out their intents until a test fills them in.
SBookSection Section(const std::string& productType, int pages, const std::string& layout = A4_PAGE)
{
    return {productType, Content(FileRunList("http://host/" + productType + ".pdf", "NPage=\"" + std::to_string(pages) + "\"")),
            layout, "", ""};
}

class BrackmereBookTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = std::make_unique<CStepTestFolder>(TEST_WORK_DIR); }
    void TearDown() override { m_folder.reset(); }

    // Returns the step's own result code. Each call replaces m_book, so the lookups see only the
    // ticket converted last, and a new converter per call keeps one conversion's state out of the
    // next.
    int Convert(const std::string& ticket)
    {
        m_book = ParseTicket(ticket);
        // This handle goes to Process, while m_book keeps hold of the root, so a test can compare
        // the two afterwards.
        m_node = m_book;
        CIntentConverter converter;
        return converter.Process(L"QE-B", m_node, 0);
    }

    JDFNode Combined() const
    {
        const JDF::vJDFNode nodes = m_book.GetvJDFNode(L"Combined");
        // EXPECT rather than ASSERT, because a fatal ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(nodes.size(), 1u);
        // Calling front() on an empty vector is undefined, so a missing node becomes a null one.
        return nodes.empty() ? JDFNode() : nodes.front();
    }
    JDFResource Resource(const wchar_t* name) const
    {
        return Combined().GetMatchingResource(name, JDFNode::ProcessUsage_Any);
    }
    // The values of the key over the resource's direct partitions.
    static std::vector<std::wstring> PartValues(const JDFResource& resource, const wchar_t* key)
    {
        std::vector<std::wstring> values;
        // Gives one value per partition. An empty string stands where a partition has no value, so
        // positions in the result still match the partitions.
        for (const JDFResource& partition : resource.GetDirectPartitions())
            values.push_back(partition.GetAttribute(key));
        return values;
    }
    // Collects the input Media by asking for index 0, 1, 2 and so on until the lookup gives null.
    // The tests rely on the order: the entries follow the sections as they were converted.
    std::vector<JDF::JDFMedia> Media() const
    {
        std::vector<JDF::JDFMedia> media;
        for (int i = 0;; ++i)
        {
            const JDFResource found = Combined().GetMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput, nullptr, i);
            if (found.isNull())
                return media;
            media.push_back(found);
        }
    }
    // The Media a reference element below the resource element points to.
    static std::wstring MediaRefOf(const JDF::KElement& element)
    {
        // Gives the ID that the reference holds, not the Media itself, so tests compare it with
        // GetID of an entry of Media().
        return element.GetElement(L"MediaRef").GetAttribute(L"rRef");
    }

    std::unique_ptr<CStepTestFolder> m_folder;
    JDFNode m_book;
    JDFNode m_node;
};
} // namespace

// The pages add up to 4 + 16 + 4 = 24: the front cover takes 0 to 3, the body 4 to 19 and the back
// cover 20 to 23.
TEST_F(BrackmereBookTest, SaddleStitchedBookSharesOnePageCellAndCountsItsSheets)
{
    ASSERT_EQ(Convert(BookTicket(SADDLE, {Section("FrontCover", 4), Section("Body", 16), Section("BackCover", 4)})), 0);
    EXPECT_EQ(m_node, m_book);
    const JDFNode combined = Combined();
    EXPECT_EQ(combined.GetAttribute(L"Types"),
              L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Stitching Folding");

    const JDFResource runList = Resource(L"RunList");
    EXPECT_EQ(runList.GetAttribute(L"PartIDKeys"), L"Run");
    // A Run name is the section's number, an underscore and the file's number within the section,
    // so three sections of one file each give 0_0, 1_0 and 2_0.
    EXPECT_EQ(PartValues(runList, L"Run"), (std::vector<std::wstring>{L"0_0", L"1_0", L"2_0"}));
    EXPECT_EQ(PartValues(runList, L"NPage"), (std::vector<std::wstring>{L"4", L"16", L"4"}));
    EXPECT_EQ(JDF::JDFRunList(runList.GetDirectPartitions()[1]).GetFileURL(), L"http://host/Body.pdf");

    // The body writes onto the whole resources, the covers onto their pages.
    EXPECT_EQ(PartValues(Resource(L"ColorantControl"), L"RunIndex"), (std::vector<std::wstring>{L"0~3", L"20~23"}));
    const JDFResource printing = Resource(L"DigitalPrintingParams");
    EXPECT_EQ(PartValues(printing, L"RunIndex"), (std::vector<std::wstring>{L"0~3", L"20~23"}));
    const std::vector<JDF::JDFMedia> media = Media();
    // Stops here on a wrong count, because the indexes below would run past the end of the vector.
    ASSERT_EQ(media.size(), 3u);
    // Partition 0 is the front cover and partition 1 the back cover. The body's Media, the second
    // of three, is referenced from the resource itself.
    EXPECT_EQ(MediaRefOf(printing.GetDirectPartitions()[0]), media[0].GetID());
    EXPECT_EQ(MediaRefOf(printing), media[1].GetID());
    EXPECT_EQ(MediaRefOf(printing.GetDirectPartitions()[1]), media[2].GetID());
    for (int i = 0; i < 3; ++i)
    {
        // The sheet holds two pages side by side: 2 x 595.28 = 1190.56 snaps to 1191 and 841.89 to
        // 842, with the shorter side written first.
        EXPECT_EQ(media[i].GetAttribute(L"Dimension"), L"842 1191");
        // The index counts the names in Types from 0, so 4 is DigitalPrinting, the process that
        // takes in the Media.
        EXPECT_EQ(combined.GetMatchingLink(L"Media", JDFNode::ProcessUsage_Any, i).GetAttribute(L"CombinedProcessIndex"),
                  L"4");
    }

    const JDFResource layout = Resource(L"LayoutPreparationParams");
    // All three sections have the same finished size, so one PageCell at the top serves them and
    // no partition is needed.
    EXPECT_TRUE(layout.GetDirectPartitions().empty());
    ASSERT_EQ(layout.NumChildElements(L"PageCell"), 1);
    EXPECT_EQ(layout.GetElement(L"PageCell").GetAttribute(L"TrimSize"), L"595 842");
    EXPECT_EQ(layout.GetAttribute(L"NumberUp"), L"2 1");
    // Two pages on each of two sides make four pages a sheet, and 24 / 4 = 6.
    EXPECT_EQ(layout.GetAttribute(L"StackDepth"), L"6");
    EXPECT_EQ(layout.GetAttribute(L"PageDistributionScheme"), L"Saddle");
    // No section states Sides, and a book without a binding gets none, so this value follows from
    // the saddle stitch.
    EXPECT_EQ(layout.GetAttribute(L"Sides"), L"TwoSidedFlipY");
    EXPECT_EQ(Resource(L"StitchingParams").GetAttribute(L"StitchType"), L"Saddle");
    EXPECT_EQ(Resource(L"StitchingParams").GetAttribute(L"ReferenceEdge"), L"Right");
    EXPECT_EQ(Resource(L"FoldingParams").GetAttribute(L"SheetLay"), L"Right");
    EXPECT_EQ(Resource(L"FoldingParams").GetAttribute(L"FoldCatalog"), L"F4-1");

    // The 100 is the Amount that BookTicket writes on the book's output link.
    EXPECT_EQ(combined.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0).GetAttribute(L"Amount"), L"100");
    EXPECT_EQ(combined.GetAuditPool().GetElement(L"Created").GetAttribute(L"Author"),
              L"Added DP Process Node From Product Intent Resources");
}

// Pages run 2 + 10 + 8 + 2 = 22. The first BookBlock, pages 2 to 11, has no partition, which
// leaves 0~1 for the front cover, 12~19 for the second block and 20~21 for the back cover.
TEST_F(BrackmereBookTest, PerfectBoundBookWritesItsFirstBookBlockOnTheWholeResources)
{
    // In a saddle stitched book the same 500 by 700, given as FinishedDimensions, ends with -3 in
    // the failure test. Given as Dimensions it brings no page cell that could clash with the A4
    // one.
    SBookSection sized = Section("BookBlock", 8, "<Dimensions Actual=\"500 700\" DataType=\"XYPairSpan\"/>");
    sized.colorStandard = "Monochrome";
    const std::string binding = "<BindingType Actual=\"SoftCover\" DataType=\"EnumerationSpan\"/>"
                                "<BindingSide Actual=\"Left\" DataType=\"EnumerationSpan\"/>";
    SBookSection cover = Section("FrontCover", 2);
    cover.colorStandard = "CMYK";
    ASSERT_EQ(Convert(BookTicket(binding, {cover, Section("BookBlock", 10), sized, Section("BackCover", 2)})), 0);

    const JDFResource colorant = Resource(L"ColorantControl");
    EXPECT_EQ(PartValues(colorant, L"RunIndex"), (std::vector<std::wstring>{L"0~1", L"12~19", L"20~21"}));
    EXPECT_EQ(colorant.GetDirectPartitions()[0].GetAttribute(L"ProcessColorModel"), L"DeviceCMYK");
    EXPECT_EQ(colorant.GetDirectPartitions()[1].GetAttribute(L"ProcessColorModel"), L"DeviceGray");
    // The first block names no colour standard, so the top of the resource stays without a model.
    // A value here would mean that another section's colour had spread to the whole book.
    EXPECT_FALSE(colorant.HasAttribute(L"ProcessColorModel"));
    EXPECT_EQ(PartValues(Resource(L"RunList"), L"Run"), (std::vector<std::wstring>{L"0_0", L"1_0", L"2_0", L"3_0"}));

    const JDFResource layout = Resource(L"LayoutPreparationParams");
    EXPECT_EQ(layout.GetAttribute(L"PageDistributionScheme"), L"Perfect");
    EXPECT_EQ(layout.GetAttribute(L"StackDepth"), L"1");
    EXPECT_EQ(layout.GetElement(L"PageCell").GetAttribute(L"TrimSize"), L"595 842");
    const std::vector<JDF::JDFMedia> media = Media();
    // One Media per section in ticket order, so index 2 is the block with its own size.
    ASSERT_EQ(media.size(), 4u);
    EXPECT_EQ(media[0].GetAttribute(L"Dimension"), L"842 1191");
    // Dimensions are taken as they stand, without a page cell of their own.
    EXPECT_EQ(media[2].GetAttribute(L"Dimension"), L"500 700");
    EXPECT_EQ(Resource(L"FoldingParams").GetAttribute(L"SheetLay"), L"Left");
    // A soft cover book is folded but not stitched, so there is no StitchingParams to find.
    EXPECT_TRUE(Resource(L"StitchingParams").isNull());
}

// A section of type Cover is used twice, before and after the body: 2 + 6 + 2 = 10 pages, with the
// cover at 0~1 and again at 8~9. That is why two sections give three runs.
TEST_F(BrackmereBookTest, RingBoundSectionsKeepTheirOwnPageCellsAndOneCoverServesBothEnds)
{
    const std::string binding = "<BindingType Actual=\"RingBinding\" DataType=\"EnumerationSpan\"/>"
                                "<BindingSide Actual=\"Top\" DataType=\"EnumerationSpan\"/>"
                                "<RingBinding><HoleType Preferred=\"R2m-DIN\" DataType=\"EnumerationSpan\"/></RingBinding>";
    SBookSection cover = Section("Cover", 2, A4_PAGE + "<Sides Actual=\"OneSided\" DataType=\"EnumerationSpan\"/>");
    // Sides has only a Preferred value here, and it counts when there is no Actual.
    SBookSection body = Section("Body", 6, FinishedSize("210.26 297.04 0") +
                                               "<Sides Preferred=\"TwoSidedHeadToFoot\" DataType=\"EnumerationSpan\"/>");
    ASSERT_EQ(Convert(BookTicket(binding, {cover, body})), 0);

    EXPECT_EQ(PartValues(Resource(L"RunList"), L"Run"), (std::vector<std::wstring>{L"0_0", L"1_0", L"2_0"}));
    const JDFResource layout = Resource(L"LayoutPreparationParams");
    EXPECT_EQ(PartValues(layout, L"RunIndex"), (std::vector<std::wstring>{L"0~1", L"8~9"}));
    EXPECT_EQ(layout.GetDirectPartitions()[0].GetAttribute(L"Sides"), L"OneSidedFront");
    EXPECT_EQ(layout.GetDirectPartitions()[0].GetElement(L"PageCell").GetAttribute(L"TrimSize"), L"595 842");
    EXPECT_EQ(layout.GetAttribute(L"Sides"), L"TwoSidedFlipY");
    // Neither side is snapped to a sheet. Each is rounded to one decimal instead: 210.26 to 210.3,
    // and 297.04 to 297.0, written as 297.
    EXPECT_EQ(layout.GetElement(L"PageCell").GetAttribute(L"TrimSize"), L"210.3 297");
    EXPECT_FALSE(layout.HasAttribute(L"StackDepth"));
    // The order is cover, body, cover, so index 1 is the body. The Media is as large as one page
    // here, not doubled as in the stitched book.
    EXPECT_EQ(Media()[1].GetAttribute(L"Dimension"), L"210.3 297");

    const JDFResource holes = Resource(L"HoleMakingParams");
    EXPECT_EQ(holes.GetAttribute(L"HoleType"), L"R2m-DIN");
    EXPECT_EQ(holes.GetAttribute(L"HoleReferenceEdge"), L"Top");
    EXPECT_EQ(Combined().GetAttribute(L"Types"),
              L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting HoleMaking");
}

// The code tells which section failed: -1 the front cover, -2 a cover that serves both ends, -3 a
// block of another size, -4 the body, -5 the back cover. The last row succeeds, as a second body
// without a layout is accepted.
TEST_F(BrackmereBookTest, FailingSectionsEndTheConversionWithTheirRowsCode)
{
    const SBookSection noContent{"Body", "", A4_PAGE, "", ""};
    const SBookSection otherSize = Section("BookBlock", 4, FinishedSize("500 700 0"));
    struct SCase
    {
        std::vector<SBookSection> sections;
        int result;
        // Null where no message is expected; the log is then not checked.
        const wchar_t* logged;
    };
    const std::vector<SCase> cases = {
        {{SBookSection{"FrontCover", "", "", "", ""}, Section("Body", 4)}, -1, L"RunList Element is not found"},
        {{SBookSection{"Cover", "", "", "", ""}, Section("Body", 4)}, -2, L"RunList Element is not found"},
        {{Section("FrontCover", 4), Section("BookBlock", 4), otherSize}, -3, L"Layout size incompatible"},
        {{Section("FrontCover", 4), noContent}, -4, L"RunList Element is not found"},
        {{Section("Body", 4), SBookSection{"BackCover", "", "", "", ""}}, -5, L"RunList Element is not found"},
        {{Section("Body", 4), Section("Body", 2, "")}, 0, nullptr},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.result);
        // A new capture for each row, set up before Convert, so that a message from an earlier row
        // cannot satisfy this one.
        CLogCapture log;
        EXPECT_EQ(Convert(BookTicket(SADDLE, test.sections)), test.result);
        if (test.logged)
        {
            EXPECT_TRUE(log.Contains(test.logged));
        }
    }
    // What was converted before the failing section stays in the ticket.
    ASSERT_EQ(Convert(BookTicket(SADDLE, {Section("FrontCover", 4), noContent})), -4);
    // The front cover was finished before the body failed, so its run and its one Media are there,
    // and no run or Media of the body.
    EXPECT_EQ(PartValues(Resource(L"RunList"), L"Run"), (std::vector<std::wstring>{L"0_0"}));
    EXPECT_EQ(Media().size(), 1u);
}

// The pages add up to 4 + 1500 + 4 = 1508, so the back cover starts at 1504 and the book takes
// 1508 / 4 = 377 sheets.
TEST_F(BrackmereBookTest, ABookOfManyPagesGetsItsRangesAndSheets)
{
    ASSERT_EQ(Convert(BookTicket(SADDLE, {Section("FrontCover", 4), Section("Body", 1500), Section("BackCover", 4)})), 0);
    EXPECT_EQ(PartValues(Resource(L"ColorantControl"), L"RunIndex"),
              (std::vector<std::wstring>{L"0~3", L"1504~1507"}));
    EXPECT_EQ(Resource(L"LayoutPreparationParams").GetAttribute(L"StackDepth"), L"377");
}

// Each section costs the same however many came before: 400 sections
// take milliseconds (the bound is generous, for loaded machines; the
// benchmark intentmap_bench measures).
TEST_F(BrackmereBookTest, FourHundredSectionsConvertInTimeWithTheirRanges)
{
    std::vector<SBookSection> sections = {Section("FrontCover", 4)};
    for (int i = 0; i < 398; ++i)
        sections.push_back(Section("Body", 4));
    sections.push_back(Section("BackCover", 4));
    // Built before the clock starts, so only parsing and converting are timed.
    const std::string ticket = BookTicket(SADDLE, sections);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Convert(ticket), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    EXPECT_EQ(Resource(L"RunList").GetDirectPartitions().size(), 400u);
    EXPECT_EQ(Media().size(), 400u);
    const std::vector<std::wstring> ranges = PartValues(Resource(L"ColorantControl"), L"RunIndex");
    // One fewer than the sections, because the first body fills the whole resource. ASSERT guards
    // the element accesses below against a short vector.
    ASSERT_EQ(ranges.size(), 399u);
    EXPECT_EQ(ranges.front(), L"0~3");
    // The first body has pages 4~7 and no partition, so the entry after the front cover is the
    // second body's 8~11.
    EXPECT_EQ(ranges[1], L"8~11");
    EXPECT_EQ(ranges.back(), L"1596~1599");
    // 400 sections of 4 pages make 1600 pages, numbered up to 1599, and 1600 / 4 = 400 sheets.
    EXPECT_EQ(Resource(L"LayoutPreparationParams").GetAttribute(L"StackDepth"), L"400");
}

TEST_F(BrackmereBookTest, BindingTypesChooseTheFinishing)
{
    // The types field is only what follows the base list, so it starts with a space or is empty.
    // An empty value means that the attribute has to be unset.
    struct SCase
    {
        std::string spans;
        const wchar_t* types;
        const wchar_t* resource;
        const wchar_t* attribute;
        const wchar_t* value;
    };
    const std::wstring base = L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting";
    // Corner stitching without a stitch count gets 1, while the side stitch takes its Preferred 3.
    // The side Top gives an empty SheetLay, although Right and Left are carried over in the tests
    // above. Tape folds without stitching, and loose binding or no binding adds no process.
    const std::vector<SCase> cases = {
        {"<BindingType Actual=\"CornerStitch\" DataType=\"EnumerationSpan\"/>", L" Stitching", L"StitchingParams",
         L"StitchType", L"Corner"},
        {"<BindingType Actual=\"CornerStitch\" DataType=\"EnumerationSpan\"/>", L" Stitching", L"StitchingParams",
         L"NumberOfStitches", L"1"},
        {"<BindingType Preferred=\"SideStitch\" DataType=\"EnumerationSpan\"/><SideStitching><StitchNumber "
         "Preferred=\"3\" DataType=\"IntegerSpan\"/></SideStitching>",
         L" Stitching", L"StitchingParams", L"NumberOfStitches", L"3"},
        {"<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/><BindingSide Actual=\"Top\" "
         "DataType=\"EnumerationSpan\"/>",
         L" Stitching Folding", L"FoldingParams", L"SheetLay", L""},
        {"<BindingType Actual=\"Tape\" DataType=\"EnumerationSpan\"/>", L" Folding", L"LayoutPreparationParams",
         L"PageDistributionScheme", L"Perfect"},
        {"<BindingType Actual=\"LooseBinding\" DataType=\"EnumerationSpan\"/>", L"", L"LayoutPreparationParams",
         L"NumberUp", L""},
        {"", L"", L"LayoutPreparationParams", L"Sides", L""},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.spans);
        CLogCapture log;
        ASSERT_EQ(Convert(BookTicket(test.spans, {Section("Body", 4), Section("Body", 4)})), 0);
        EXPECT_EQ(Combined().GetAttribute(L"Types"), base + test.types);
        EXPECT_EQ(Resource(test.resource).GetAttribute(test.attribute), test.value);
        // Compares two truth values, so a row fails if the message is missing for LooseBinding and
        // also if it appears for another type. The text has to match the log as spelled.
        EXPECT_EQ(log.Contains(L"Brackmere Style - Error in Stitchin options"),
                  test.spans.find("LooseBinding") != std::string::npos);
    }
}

TEST_F(BrackmereBookTest, MediaIntentsBecomeTheSectionsMedia)
{
    SBookSection body = Section("Body", 4);
    // BackCoatings has only a Preferred value, so the expected Glossy shows it standing in for an
    // Actual.
    body.media = "<FrontCoatings Actual=\"Satin\" DataType=\"EnumerationSpan\"/>"
                 "<BackCoatings Preferred=\"Glossy\" DataType=\"EnumerationSpan\"/>"
                 "<Grade Actual=\"2\" DataType=\"IntegerSpan\"/>"
                 "<GrainDirection Actual=\"LongEdge\" DataType=\"EnumerationSpan\"/>"
                 "<MediaColor Actual=\"White\" DataType=\"EnumerationSpan\"/>"
                 "<MediaType Actual=\"Transparency\" DataType=\"EnumerationSpan\"/>"
                 "<OpacityLevel Actual=\"88.5\" DataType=\"NumberSpan\"/>"
                 "<RecycledPercentage Actual=\"30\" DataType=\"NumberSpan\"/>"
                 "<StockBrand Actual=\"Brand X\" DataType=\"StringSpan\"/>"
                 "<StockType Actual=\"Offset\" DataType=\"NameSpan\"/>"
                 "<Texture Actual=\"Smooth\" DataType=\"NameSpan\"/>"
                 "<Thickness Actual=\"110\" DataType=\"NumberSpan\"/>"
                 "<Weight Actual=\"90\" DataType=\"NumberSpan\"/>";
    SBookSection other = Section("Body", 4);
    other.media = "<MediaType Actual=\"Board\" DataType=\"EnumerationSpan\"/>"
                  "<FrontCoatings Actual=\"Pearl\" DataType=\"EnumerationSpan\"/>";
    ASSERT_EQ(Convert(BookTicket(SADDLE, {body, other})), 0);
    const std::vector<JDF::JDFMedia> media = Media();
    ASSERT_EQ(media.size(), 2u);
    // Two names change on the way: MediaColor becomes MediaColorName and StockBrand becomes Brand.
    // Status comes from none of the spans.
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> expected = {
        {L"FrontCoatings", L"Satin"}, {L"BackCoatings", L"Glossy"},   {L"Grade", L"2"},
        {L"GrainDirection", L"LongEdge"}, {L"MediaColorName", L"White"}, {L"MediaType", L"Transparency"},
        {L"OpacityLevel", L"88.5"}, {L"RecycledPercentage", L"30"}, {L"Brand", L"Brand X"},
        {L"StockType", L"Offset"}, {L"Texture", L"Smooth"},        {L"Thickness", L"110"},
        {L"Weight", L"90"},          {L"Status", L"Available"}};
    for (const auto& [attribute, value] : expected)
        EXPECT_EQ(media[0].GetAttribute(attribute), value) << JDF::WString(attribute).GetUTF8String();
    // Board is not kept but becomes Paper, while Transparency above passes through.
    EXPECT_EQ(media[1].GetAttribute(L"MediaType"), L"Paper");
    // A coating neither list names is no value to write.
    EXPECT_FALSE(media[1].HasAttribute(L"FrontCoatings"));
}

// Run lists of sections copied into partitions of one target run list.
class RunListCopyTest : public BrackmereBookTest
{
protected:
    // The base class goes first to set up the work folder. m_target points into the ticket held by
    // m_book, so a test here must not call Convert, which puts another ticket there.
    void SetUp() override
    {
        BrackmereBookTest::SetUp();
        m_book = ParseTicket("<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n\" Type=\"Product\" "
                             "Status=\"Waiting\" Version=\"1.3\"><ResourcePool><RunList ID=\"target\" "
                             "Class=\"Parameter\" Status=\"Available\"/></ResourcePool></JDF>");
        m_target = m_book.GetElement(L"ResourcePool").GetElement(L"RunList");
    }

    // Copies the source run list text as section number section.
    int Copy(const std::string& source, int section, int& counter)
    {
        // The source gets a document of its own, so the copy crosses from one document into
        // another.
        const JDF::JDFRunList parsed = ParseTicket("<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><ResourcePool>" +
                                                   source + "</ResourcePool></JDF>")
                                           .GetElement(L"ResourcePool")
                                           .GetElement(L"RunList");
        m_sources.push_back(parsed);
        // Returns the number of pages selected, or -1 for a broken page list. The counter goes up
        // by one for each file copied and gives the second half of the Run name, so the caller
        // sets it to 0 for a new section.
        return m_converter.RunListCopyHelper(m_target, parsed, section, counter);
    }

    CIntentConverter m_converter;
    JDF::JDFRunList m_target;
    std::vector<JDF::JDFRunList> m_sources;
};

TEST_F(RunListCopyTest, LeavesBecomeRunPartitionsWithTheirPagesCounted)
{
    struct SCase
    {
        std::string leafAttributes;
        int pages;
        const wchar_t* npage;
        const wchar_t* selected;
    };
    // Of 10 pages, 0~3 gives 4, 8~12 is cut to 8~9 for 2, and 15~20 is dropped, in all 6. Negative
    // numbers count from the end: of 5 pages, -2~-1 is 3~4, and the 7 falls away. Without NPage
    // the file counts as one page, and without Pages the whole file is taken.
    const std::vector<SCase> cases = {
        {"NPage=\"10\" Pages=\"0~3 8~12 15~20\"", 6, L"10", L"0~3 8~9"},
        {"", 1, L"1", nullptr},
        {"NPage=\"5\" Pages=\"0~-1\"", 5, L"5", L"0~4"},
        {"NPage=\"5\" Pages=\"-2~-1 7\"", 2, L"5", L"3~4"},
        {"NPage=\"1500\"", 1500, L"1500", nullptr},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.leafAttributes);
        int counter = 0;
        EXPECT_EQ(Copy(FileRunList("http://host/a.pdf", test.leafAttributes), 3, counter), test.pages);
        EXPECT_EQ(counter, 1);
        // The target carries over from row to row, so the partition of this row is the last one.
        const JDF::JDFRunList partition = m_target.GetDirectPartitions().back();
        EXPECT_EQ(partition.GetAttribute(L"Run"), L"3_0");
        EXPECT_EQ(partition.GetFileURL(), L"http://host/a.pdf");
        EXPECT_EQ(partition.GetAttribute(L"NPage"), test.npage);
        // A file without a page list must not get a Pages attribute at all. Comparing values alone
        // could not tell a missing attribute from an empty one.
        EXPECT_EQ(partition.HasAttribute(L"Pages"), test.selected != nullptr);
        if (test.selected)
        {
            EXPECT_EQ(partition.GetAttribute(L"Pages"), test.selected);
        }
    }
}

// Two files are copied: a.pdf with 2 pages and b.pdf, one level deeper, with 1, in all 3. The
// other three leaves have no URL, one of them only a UserFileName. They add no pages and use up no
// number, so the files become 0_0 and 0_1.
TEST_F(RunListCopyTest, NestedSourcesCopyEveryFileAndSkipLeavesWithoutOne)
{
    int counter = 0;
    const std::string nested =
        Content(FileRunList("http://host/a.pdf", "NPage=\"2\"") + "<RunList><LayoutElement/></RunList>" +
                "<RunList>" + FileRunList("http://host/b.pdf") + "<RunList/></RunList>" +
                "<RunList><LayoutElement><FileSpec UserFileName=\"x\"/></LayoutElement></RunList>");
    EXPECT_EQ(Copy(nested, 0, counter), 3);
    EXPECT_EQ(counter, 2);
    counter = 0;
    EXPECT_EQ(Copy(FileRunList("http://host/c.pdf"), 1, counter), 1);
    EXPECT_EQ(PartValues(m_target, L"Run"), (std::vector<std::wstring>{L"0_0", L"0_1", L"1_0"}));
    EXPECT_EQ(m_target.GetAttribute(L"PartIDKeys"), L"Run");

    // A broken page list fails the copy.
    counter = 0;
    EXPECT_EQ(Copy(FileRunList("http://host/d.pdf", "Pages=\"one\""), 2, counter), -1);
}

// A source partitioned by Run and Pages below one LayoutElement: each leaf
// takes the file, and the NPage, of the partitions above it.
TEST_F(RunListCopyTest, LeavesTakeWhatTheyLackFromThePartitionsAbove)
{
    // Run a selects 4 pages and b selects 3, both with the NPage 8 from above. Run c has an NPage
    // of its own and no Pages, so it adds 2, which makes 9.
    const std::string inherited =
        "<RunList Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\" NPage=\"8\">"
        "<LayoutElement><FileSpec URL=\"http://host/book.pdf\"/></LayoutElement>"
        "<RunList Run=\"a\" Pages=\"0~3\"/><RunList Run=\"b\" Pages=\"4~6\"/><RunList Run=\"c\" NPage=\"2\"/>"
        "</RunList>";
    int counter = 0;
    EXPECT_EQ(Copy(inherited, 5, counter), 9);
    EXPECT_EQ(counter, 3);
    const std::vector<JDFResource> partitions = m_target.GetDirectPartitions();
    ASSERT_EQ(partitions.size(), 3u);
    for (const JDFResource& partition : partitions)
        EXPECT_EQ(JDF::JDFRunList(partition).GetFileURL(), L"http://host/book.pdf");
    EXPECT_EQ(PartValues(m_target, L"NPage"), (std::vector<std::wstring>{L"8", L"8", L"2"}));
    EXPECT_EQ(PartValues(m_target, L"Pages"), (std::vector<std::wstring>{L"0~3", L"4~6", L""}));
}

// The two runs select 8 + 4 = 12 pages, so the body covers 4~15 and the back cover begins at 16.
// The book has 4 + 12 + 4 = 20 pages, which is 5 sheets.
TEST_F(BrackmereBookTest, ABodyPartitionedBelowItsLayoutElementKeepsItsPages)
{
    const SBookSection body{"Body",
                            "<RunList Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\" NPage=\"12\">"
                            "<LayoutElement><FileSpec URL=\"http://host/body.pdf\"/></LayoutElement>"
                            "<RunList Run=\"0\" Pages=\"0~7\"/><RunList Run=\"1\" Pages=\"8~11\"/></RunList>",
                            A4_PAGE, "", ""};
    ASSERT_EQ(Convert(BookTicket(SADDLE, {Section("FrontCover", 4), body, Section("BackCover", 4)})), 0);
    EXPECT_EQ(PartValues(Resource(L"RunList"), L"Run"), (std::vector<std::wstring>{L"0_0", L"1_0", L"1_1", L"2_0"}));
    EXPECT_EQ(PartValues(Resource(L"ColorantControl"), L"RunIndex"), (std::vector<std::wstring>{L"0~3", L"16~19"}));
    EXPECT_EQ(Resource(L"LayoutPreparationParams").GetAttribute(L"StackDepth"), L"5");
}

// Asks for the leaf's page count directly, without a copy. The call returns 0 and also changes the
// partition: it clears Pages and writes no NPage.
TEST_F(RunListCopyTest, PagesWithoutAFileSelectNothing)
{
    JDF::JDFRunList runList = m_target.AddPartition(JDF::JDFResource::PartIDKey_Run, L"x");
    runList.SetAttribute(L"Pages", L"0~3");
    EXPECT_EQ(m_converter.RunListLeafPageCount(runList), 0);
    EXPECT_EQ(runList.GetAttribute(L"Pages"), L"");
    EXPECT_FALSE(runList.HasAttribute(L"NPage"));
}
