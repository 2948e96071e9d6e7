/*
 * Builds one printable Combined node from a book whose covers and bodies are separate child
 * products. It adds the node and its base resources, applies the binding, then converts the
 * sections in book order, each adding its files to the shared run list and its settings to the
 * shared resources. The first body section writes to the resources themselves and the others to
 * partitions keyed by page range, while a bound book keeps a single layout. Running page totals
 * supply those ranges and the saddle stitch stack depth. Binding must come before the sections,
 * because it sets the NumberUp that their layout reads.
 */
#include "IntentConverter.h"

#include "Logger.h"

#include "jdf/JDFIntegerList.h"

#include <limits>
#include <map>
#include <string>

using JDF::JDFNode;
using JDF::JDFResource;
using JDF::JDFSpanBindingType;

namespace
{
// Section kinds of the covers; body sections count from 0.
constexpr int KIND_FRONT_COVER = -1;
constexpr int KIND_BACK_COVER = -2;
// These two mark a Cover product used because the book has no FrontCover or BackCover. All cover
// kinds are negative, so a cover can never be taken for kind 0, which writes to the unpartitioned
// resource.
constexpr int KIND_COVER_AS_FRONT = -11;
constexpr int KIND_COVER_AS_BACK = -12;

// Perfect binding and saddle stitching: the sections share one page size.
bool IsBoundBook(JDFSpanBindingType::EnumSpanBindingType type)
{
    switch (type)
    {
    case JDFSpanBindingType::SpanBindingType_Adhesive:
    case JDFSpanBindingType::SpanBindingType_HardCover:
    case JDFSpanBindingType::SpanBindingType_SaddleStitch:
    case JDFSpanBindingType::SpanBindingType_SoftCover:
    case JDFSpanBindingType::SpanBindingType_Tape:
        return true;
    // The remaining types, ring binding and corner or side stitching among them, let each section
    // have its own page size.
    default:
        return false;
    }
}

// Leaves Adhesive, HardCover, SoftCover and Tape. Saddle stitching is a bound book too, but gets
// its own page distribution and stitching.
bool IsPerfectBinding(JDFSpanBindingType::EnumSpanBindingType type)
{
    return IsBoundBook(type) && type != JDFSpanBindingType::SpanBindingType_SaddleStitch;
}

// Both ends are zero-based and included: ten pages that follow a cover of four give "4~13".
JDF::WString PageRange(int first, int last)
{
    return JDF::WString(std::to_wstring(first) + L"~" + std::to_wstring(last));
}

// The resource itself for the first body section, else its partition of
// the section's page range.
JDFResource SectionTarget(JDFResource resource, int sectionKind, const JDF::WString& pageRange)
{
    // A JDF partition inherits what it does not set itself, so the first body's values also act as
    // defaults for the other sections.
    return sectionKind == 0 ? resource : resource.AddPartition(JDFResource::PartIDKey_RunIndex, pageRange);
}
} // namespace

int CIntentConverter::ConvertBrackmereStyle(JDFNode& node)
{
    JDFNode combined = AddCombinedNode();
    // The binding and the sections look these resources up by name, so they have to exist before
    // either runs.
    AppendBaseProcessResources(combined);
    const JDFSpanBindingType::EnumSpanBindingType bindingType = ApplyBrackmereBinding(combined);

    std::vector<int> pageTable;
    int sections = 0;
    const int result = ConvertBookSections(combined, bindingType, pageTable, sections);
    // The caller's node is re-seated only on success, further down.
    if (result != 0)
        return result;
    if (bindingType == JDFSpanBindingType::SpanBindingType_SaddleStitch && sections > 0)
    {
        // Sheets of four pages.
        JDF::JDFLayoutPreparationParams layout = FirstResource(combined, L"LayoutPreparationParams");
        // The last section's entry is the page total of the book. Adding 3 rounds up to whole
        // sheets: 10 pages give 13 / 4 = 3, and 8 pages give 11 / 4 = 2. The sum is made in long
        // long so that a total near the int limit cannot overflow.
        layout.SetStackDepth(static_cast<int>((static_cast<long long>(pageTable[sections - 1]) + 3) / 4));
    }
    LinkProductComponent(combined, true);
    AddCreatedAudit(combined, L"Added DP Process Node From Product Intent Resources");
    if (SetDefaultDPValues(combined) != 0)
        return -1;
    node = m_node;
    return 0;
}

int CIntentConverter::ConvertBookSections(JDFNode& combined, JDFSpanBindingType::EnumSpanBindingType bindingType,
                                          std::vector<int>& pageTable, int& sectionNumber)
{
    const JDF::JDFRunList runList = FirstResource(combined, L"RunList");
    // Each conversion takes the next section number, covers included. The number picks the entry
    // in the page table and the names of the run list partitions, so it must not repeat within a
    // book.
    const auto convert = [&](const JDFNode& section, int kind) {
        return AddBrackmereSection(combined, runList, section, pageTable, sectionNumber++, bindingType, kind);
    };
    // The sections are looked up once: each lookup walks the whole book.
    const std::map<std::wstring, std::vector<JDFNode>> sections = LinkedChildProducts(m_node);
    const auto sectionsOf = [&sections](const wchar_t* productType) {
        const auto found = sections.find(productType);
        return found == sections.end() ? std::vector<JDFNode>() : found->second;
    };
    // A cover found as FrontCover (BackCover), else as Cover; each way
    // fails with its own code.
    const auto convertCover = [&](const wchar_t* own, int ownKind, int ownFailure, int coverKind,
                                  int coverFailure) {
        const std::vector<JDFNode> covers = sectionsOf(own);
        // Only the first product of a type serves as a cover. Without FrontCover and BackCover,
        // the first Cover product is converted at both ends of the book, each time under its own
        // section number.
        if (!covers.empty())
            return convert(covers.front(), ownKind) < 0 ? ownFailure : 0;
        const std::vector<JDFNode> shared = sectionsOf(L"Cover");
        if (!shared.empty())
            return convert(shared.front(), coverKind) < 0 ? coverFailure : 0;
        return 0;
    };
    // Shared by BookBlock and Body sections, so only the first of them all gets kind 0. With one
    // BookBlock and two Bodies the kinds are 0, 1 and 2.
    int bodyKind = 0;
    const auto convertBodies = [&](const wchar_t* productType, int failure) {
        for (const JDFNode& body : sectionsOf(productType))
            if (convert(body, bodyKind++) < 0)
                return failure;
        return 0;
    };

    // The order of these calls is the page order of the book, since each section starts where the
    // previous one ended. The code of the failing step replaces the section's own, so the log is
    // where the cause is found.
    if (const int failed = convertCover(L"FrontCover", KIND_FRONT_COVER, -1, KIND_COVER_AS_FRONT, -2))
        return failed;
    if (const int failed = convertBodies(L"BookBlock", -3))
        return failed;
    if (const int failed = convertBodies(L"Body", -4))
        return failed;
    return convertCover(L"BackCover", KIND_BACK_COVER, -5, KIND_COVER_AS_BACK, -6);
}

// A name is looked up once and the result kept, even a null one, so the resource must be appended
// before the first request for it. Asking for another combined node drops everything kept.
JDFResource CIntentConverter::BookResource(const JDFNode& combined, const wchar_t* name)
{
    if (!(m_bookResourcesOf == combined))
    {
        m_bookResources.clear();
        m_bookResourcesOf = combined;
    }
    const auto found = m_bookResources.find(name);
    if (found != m_bookResources.end())
        return found->second;
    return m_bookResources[name] = FirstResource(combined, name);
}

JDFNode CIntentConverter::FindLinkedComponentChildProductType(JDFNode parent, std::wstring productType, int index)
{
    const std::map<std::wstring, std::vector<JDFNode>> products = LinkedChildProducts(parent);
    const auto found = products.find(productType);
    // The negative test comes first because the cast would turn a negative index into a huge one.
    if (index < 0 || found == products.end() || static_cast<size_t>(index) >= found->second.size())
        return JDFNode();
    return found->second[index];
}

// Joins two sets of links on the Component's reference: products are filed under the Component
// they output, then the parent's input links are walked and pick up the matching products. Library
// exceptions are logged and passed on.
std::map<std::wstring, std::vector<JDFNode>> CIntentConverter::LinkedChildProducts(const JDFNode& parent)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::FindLinkedComponentChildProductType()");
    JDF::vJDFNode products;
    try
    {
        products = parent.GetvJDFNode(L"Product", JDFNode::Activation_Active, false);
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"%s",
                      L"inside CIntentConverter::FindLinkedComponentChildProductType():catch - failed while getting "
                      L"vector product node");
        throw;
    }
    try
    {
        // The products by the Component they produce (their first output
        // link), in product order.
        std::multimap<std::wstring, JDFNode> producers;
        for (const JDFNode& product : products)
        {
            const JDF::JDFResourceLink produced =
                product.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0);
            // A product without an output Component cannot be matched to the parent and is left
            // out.
            if (!produced.isNull())
                producers.emplace(produced.GetrRef(), product);
        }
        // By the ProductType of the Components the parent consumes, in the
        // order of its links.
        std::map<std::wstring, std::vector<JDFNode>> linked;
        for (const JDF::JDFResourceLink& consumed :
             parent.GetMatchingLinks(L"Component", JDFNode::ProcessUsage_AnyInput))
        {
            // The entry is created even if no product matches, so a type that is present may still
            // have an empty list, and callers test for that.
            std::vector<JDFNode>& ofType = linked[consumed.GetTarget().GetAttribute(L"ProductType")];
            const auto [first, last] = producers.equal_range(consumed.GetrRef());
            // Entries with equal keys keep their insertion order in a multimap, so several
            // producers of one Component stay in product order.
            for (auto producer = first; producer != last; ++producer)
                ofType.push_back(producer->second);
        }
        return linked;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"%s",
                      L"inside CIntentConverter::FindLinkedComponentChildProductType():catch - failed while getting "
                      L"matching link");
        throw;
    }
}

// The files are copied first because the page count they yield fixes the page range, which in turn
// keys the partitions of the colour, layout and printing resources. A failure later on leaves the
// copied files and the new Media in the document.
int CIntentConverter::AddBrackmereSection(JDFNode combinedNode, JDF::JDFRunList runList, JDFNode section,
                                          std::vector<int>& pageTable, int sectionNumber,
                                          JDFSpanBindingType::EnumSpanBindingType bindingType, int sectionKind)
{
    m_logger->Log(5, L"%s", L" Inside CIntentConverter::AddBrackmereSection()");
    try
    {
        static const SArtDeliveryTexts missing = {
            L" Inside CIntentConverter::AddBrackmereSection() - ArtDelivery Intent in not found",
            L" Inside CIntentConverter::AddBrackmereSection() - ArtDelivery Element is not found",
            L" Inside CIntentConverter::AddBrackmereSection() - RunList Element is not found"};
        const JDF::JDFRunList content = ArtDeliveryRunList(section, missing);
        if (content.isNull())
            return -2;

        // Starts again for every section; the section number in the partition names keeps the
        // files of different sections apart.
        int fileCounter = 0;
        const int pages = RunListCopyHelper(runList, content, sectionNumber, fileCounter);
        if (pages < 0)
        {
            m_logger->Log(5, L"%s", L" Inside CIntentConverter::AddBrackmereSection() - RunList files failes to download");
            return pages;
        }
        if (sectionNumber < 0)
            return -1;
        if (pageTable.size() <= static_cast<size_t>(sectionNumber))
            pageTable.resize(static_cast<size_t>(sectionNumber) + 1, 0);
        const int first = sectionNumber == 0 ? 0 : pageTable[sectionNumber - 1];
        // Tests the room left before adding, because the sum itself could overflow.
        if (pages > std::numeric_limits<int>::max() - first)
            return -1;
        // Entries are running totals, not page counts: sections of 4 and 10 pages store 4 and 14,
        // and the second covers pages 4 to 13.
        pageTable[sectionNumber] = first + pages;
        const JDF::WString pageRange = PageRange(first, pageTable[sectionNumber] - 1);

        const JDF::JDFColorantControl colorTarget =
            SectionTarget(BookResource(combinedNode, L"ColorantControl"), sectionKind, pageRange);

        // Every section gets a Media of its own. The index 4 set on its link counts from 0 through
        // LayoutPreparation, Imposition, Interpreting, Rendering and DigitalPrinting, so the Media
        // belongs to the printing step.
        JDF::JDFMedia media = combinedNode.AppendMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput,
                                                                  JDFNode::DefJDFNode);
        // Its link, the last Media link, is the one just appended.
        JDF::JDFResourceLink(combinedNode.GetResourceLinkPool().GetLastChildElement())
            .SetCombinedProcessIndex(JDF::JDFIntegerList(L"4"));
        media.SetResStatus(JDFResource::Status_Available);

        JDF::JDFLayoutIntent layoutIntent = section.GetMatchingResource(L"LayoutIntent", JDFNode::ProcessUsage_Any);
        if (!layoutIntent.isNull())
        {
            // The mapping code reads only the Actual values of the intent, so the Preferred ones
            // must be carried over first. The same holds for the colour and media intents below.
            layoutIntent.PreferredToActual(JDF::WString());
            if (ApplySectionLayout(combinedNode, layoutIntent, media, IsBoundBook(bindingType), sectionKind,
                                   pageRange) != 0)
                return -1;
        }
        JDF::JDFColorIntent colorIntent = section.GetMatchingResource(L"ColorIntent", JDFNode::ProcessUsage_Any);
        if (!colorIntent.isNull())
        {
            colorIntent.PreferredToActual(JDF::WString());
            ApplyColorStandard(colorIntent, colorTarget);
        }
        JDF::JDFMediaIntent mediaIntent = section.GetMatchingResource(L"MediaIntent", JDFNode::ProcessUsage_Any);
        if (!mediaIntent.isNull())
        {
            mediaIntent.PreferredToActual(JDF::WString());
            ApplyMediaIntent(mediaIntent, media);
        }
        // The reference from the printing parameters ties this Media to the section's pages.
        SectionTarget(BookResource(combinedNode, L"DigitalPrintingParams"), sectionKind, pageRange).RefElement(media);
        return 0;
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"inside CIntentConverter::Process(): catch ", exception.getMessage());
        throw;
    }
}

// Dimensions win over FinishedDimensions, and with neither the Media keeps no size. Sections of an
// unbound book each set their sides and page cell; those of a bound book share one page cell,
// which the first section with finished dimensions creates.
int CIntentConverter::ApplySectionLayout(JDFNode& combined, const JDF::JDFLayoutIntent& intent, JDF::JDFMedia media,
                                         bool boundBook, int sectionKind, const JDF::WString& pageRange)
{
    JDF::JDFLayoutPreparationParams layout = BookResource(combined, L"LayoutPreparationParams");
    const bool hasNumberUp = layout.HasAttribute(L"NumberUp");
    const JDF::JDFXYPair numberUp = hasNumberUp ? layout.GetNumberUp() : JDF::JDFXYPair(1, 1);
    const JDF::JDFXYPairSpan dimensions = intent.GetDimensions();
    const JDF::JDFShapeSpan finished = intent.GetFinishedDimensions();

    if (!boundBook)
    {
        // Only unbound books take the sides from the section, as the binding has already set them
        // for bound ones.
        JDF::JDFLayoutPreparationParams target = SectionTarget(layout, sectionKind, pageRange);
        ApplySides(intent, target);
        if (!dimensions.isNull())
        {
            target.AppendPageCell().SetTrimSize(dimensions.GetActual());
            media.SetDimension(dimensions.GetActual());
        }
        else if (!finished.isNull())
        {
            // The page cell gets the size of one page and the Media that size times NumberUp, with
            // 1 by 1 assumed if the layout has none.
            const JDF::JDFShape size = finished.GetActual();
            target.AppendPageCell().SetTrimSize(JDF::JDFXYPair(RoundedPoints(size.GetX()), RoundedPoints(size.GetY())));
            media.SetDimension(JDF::JDFXYPair(RoundedPoints(size.GetX() * numberUp.GetX()),
                                              RoundedPoints(size.GetY() * numberUp.GetY())));
        }
        return 0;
    }
    // Dimensions are taken as the Media size as they stand, with no page cell and no comparison
    // with other sections.
    if (!dimensions.isNull())
    {
        media.SetDimension(dimensions.GetActual());
        return 0;
    }
    if (finished.isNull())
        return 0;
    const JDF::JDFShape shape = finished.GetActual();
    const JDF::JDFXYPair size(RoundedPoints(shape.GetX()), RoundedPoints(shape.GetY()));
    // Sizes are compared after rounding, so 595.2 and 595.4 both snap to 595 and count as equal. A
    // later section sees the cell set by an earlier one because both work on the same layout
    // resource.
    JDF::JDFPageCell pageCell = layout.GetPageCell();
    if (pageCell.isNull())
        layout.AppendPageCell().SetTrimSize(size);
    else if (!(pageCell.GetTrimSize() == size))
    {
        m_logger->Log(5, L"%s", L"Inside - CIntentConverter::AddBrackmereSection - Layout size incompatible");
        return -1;
    }
    // The sheet holds NumberUp pages side by side: across the page height.
    media.SetDimension(hasNumberUp ? JDF::JDFXYPair(RoundedPoints(shape.GetY() * numberUp.GetY()),
                                                    RoundedPoints(shape.GetX() * numberUp.GetX()))
                                   : size);
    return 0;
}

// Sets up the layout for the whole book and adds the finishing steps its binding needs. Without an
// intent nothing is changed and the sections are treated as loose.
JDFSpanBindingType::EnumSpanBindingType CIntentConverter::ApplyBrackmereBinding(JDFNode& combined)
{
    JDF::JDFBindingIntent intent = ProductIntent(L"BindingIntent");
    if (intent.isNull())
        return JDFSpanBindingType::SpanBindingType_LooseBinding;
    intent.PreferredToActual(JDF::WString());
    const JDFSpanBindingType::EnumSpanBindingType type = intent.GetBindingType().GetActual();
    JDF::JDFLayoutPreparationParams layout = FirstResource(combined, L"LayoutPreparationParams");
    if (IsPerfectBinding(type))
    {
        // Two pages side by side on a sheet folded once; each sheet is its own stack here, whereas
        // saddle stitching has to wait for the page total before its depth is known.
        layout.SetNumberUp(JDF::JDFXYPair(2, 1));
        layout.SetStackDepth(1);
        layout.SetPageDistributionScheme(L"Perfect");
        layout.SetSides(JDF::JDFLayoutPreparationParams::Sides_TwoSidedFlipY);
        layout.SetFoldCatalog(L"F4-1");
        AddFolding(combined, intent);
    }
    else if (type == JDFSpanBindingType::SpanBindingType_CornerStitch)
        AddStitching(combined, intent, JDF::JDFStitchingParams::StitchType_Corner).SetNumberOfStitches(1);
    else if (type == JDFSpanBindingType::SpanBindingType_RingBinding)
    {
        JDF::JDFHoleMakingParams holeMaking = AddHoleMaking(combined, intent);
        if (!intent.GetRingBindingHoleType().isNull())
        {
            intent.PreferredToActual(JDF::WString());
            // A hole type the list does not name keeps the default one.
            if (const int holeType = intent.GetRingBindingHoleType().GetActual())
                holeMaking.SetHoleType({holeType});
        }
    }
    else if (type == JDFSpanBindingType::SpanBindingType_SaddleStitch)
    {
        layout.SetNumberUp(JDF::JDFXYPair(2, 1));
        layout.SetPageDistributionScheme(L"Saddle");
        layout.SetSides(JDF::JDFLayoutPreparationParams::Sides_TwoSidedFlipY);
        layout.SetFoldCatalog(L"F4-1");
        // Stitching is added before folding, and each call extends the node's types, so the order
        // here is the order in the types list.
        AddStitching(combined, intent, JDF::JDFStitchingParams::StitchType_Saddle).SetNumberOfStitches(2);
        AddFolding(combined, intent);
    }
    else if (type == JDFSpanBindingType::SpanBindingType_SideStitch)
        ApplyStitchCount(intent, AddStitching(combined, intent, JDF::JDFStitchingParams::StitchType_Side));
    else
        m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - Brackmere Style - Error in Stitchin options");
    // Types with no branch above are logged and still returned, so the conversion goes on without
    // a finishing step.
    return type;
}
