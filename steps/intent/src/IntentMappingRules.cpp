/*
 * Translates single intent resources into settings of process resources: sides, colour model,
 * media, stitching, hole making and folding, and rounds sizes given in points. A finishing process
 * is added by extending m_types and appending its params resource, with the binding side looked up
 * in one shared edge table. A value with no match is left unwritten, except that a coating falls
 * back to None and a media type to Paper. m_types must already describe the node being extended.
 */
#include "IntentConverter.h"

#include "Logger.h"

#include <cmath>
#include <cstdint>

using JDF::JDFNode;
using JDF::JDFSpanBindingSide;
using JDF::JDFSpanBindingType;

namespace
{

// The edge of each finishing resource for a binding side; every side keeps
// its name, each attribute numbering it in its own list.
struct SBindingEdges
{
    JDFSpanBindingSide::EnumSpanBindingSide side;
    JDF::JDFStitchingParams::EnumReferenceEdge stitching;
    JDF::JDFHoleMakingParams::EnumHoleReferenceEdge holeMaking;
    JDF::JDFFoldingParams::EnumSheetLay sheetLay;
};
// Top and Bottom carry SheetLay_Unknown, which AddFolding takes as a sign to leave SheetLay unset.
const SBindingEdges BINDING_EDGES[] = {
    {JDFSpanBindingSide::SpanBindingSide_Top, JDF::JDFStitchingParams::ReferenceEdge_Top,
     JDF::JDFHoleMakingParams::HoleReferenceEdge_Top, JDF::JDFFoldingParams::SheetLay_Unknown},
    {JDFSpanBindingSide::SpanBindingSide_Bottom, JDF::JDFStitchingParams::ReferenceEdge_Bottom,
     JDF::JDFHoleMakingParams::HoleReferenceEdge_Bottom, JDF::JDFFoldingParams::SheetLay_Unknown},
    {JDFSpanBindingSide::SpanBindingSide_Right, JDF::JDFStitchingParams::ReferenceEdge_Right,
     JDF::JDFHoleMakingParams::HoleReferenceEdge_Right, JDF::JDFFoldingParams::SheetLay_Right},
    {JDFSpanBindingSide::SpanBindingSide_Left, JDF::JDFStitchingParams::ReferenceEdge_Left,
     JDF::JDFHoleMakingParams::HoleReferenceEdge_Left, JDF::JDFFoldingParams::SheetLay_Left},
};

// The edges for the intent's BindingSide; null when it has none or another value.
const SBindingEdges* EdgesOf(const JDF::JDFBindingIntent& intent)
{
    const JDF::JDFSpanBindingSide side = intent.GetBindingSide();
    if (side.isNull())
        return nullptr;
    for (const SBindingEdges& edges : BINDING_EDGES)
        if (edges.side == side.GetActual())
            return &edges;
    return nullptr;
}

// The Media coating named like the intent coating; None when the Media
// list lacks it.
int MediaCoatingOf(int intentCoating)
{
    // The name is the bridge, so the two lists need not number a coating alike. A name that maps
    // to 0 ends as None, an empty name included; only the name Unknown stays 0, which
    // ApplyMediaIntent takes as nothing to write.
    const JDF::WString name = JDF::JDFSpanCoatings::ValueName(intentCoating);
    const int media = name.empty() ? 0 : JDF::JDFMedia::CoatingsValue(name);
    return (media == 0 && name != L"Unknown") ? JDF::JDFMedia::Coatings_None : media;
}
} // namespace

// Three of the intent's values have a counterpart; for any other value Sides is not touched.
void CIntentConverter::ApplySides(const JDF::JDFLayoutIntent& intent, JDF::JDFLayoutPreparationParams params)
{
    using Sides = JDF::JDFSpanSides;
    using Params = JDF::JDFLayoutPreparationParams;
    if (intent.GetSides() == Sides::SpanSides_OneSided)
        params.SetSides(Params::Sides_OneSidedFront);
    if (intent.GetSides() == Sides::SpanSides_TwoSidedHeadToHead)
        params.SetSides(Params::Sides_TwoSidedFlipX);
    if (intent.GetSides() == Sides::SpanSides_TwoSidedHeadToFoot)
        params.SetSides(Params::Sides_TwoSidedFlipY);
}

// CMYK and SWOP both end as DeviceCMYK and Monochrome as DeviceGray. The comparison is exact, and
// any other standard leaves the colour model untouched.
void CIntentConverter::ApplyColorStandard(const JDF::JDFColorIntent& intent, JDF::JDFColorantControl control)
{
    const JDF::WString standard = intent.GetColorStandard().GetActual();
    if (standard == L"CMYK")
        control.SetProcessColorModel(L"DeviceCMYK");
    if (standard == L"SWOP")
        control.SetProcessColorModel(L"DeviceCMYK");
    if (standard == L"Monochrome")
        control.SetProcessColorModel(L"DeviceGray");
}

// Saddle stitching gets a fixed two stitches, whatever StitchNumber the intent has. A binding type
// that matches none of the tests adds no process.
void CIntentConverter::ApplyArtDeliveryBinding(JDFNode& combined, const JDF::JDFBindingIntent& intent)
{
    const JDFSpanBindingType::EnumSpanBindingType type = intent.GetBindingType().GetActual();
    if (type == JDFSpanBindingType::SpanBindingType_SaddleStitch)
        AddStitching(combined, intent, JDF::JDFStitchingParams::StitchType_Saddle).SetNumberOfStitches(2);
    if (type == JDFSpanBindingType::SpanBindingType_Unknown)
        ApplyStitchCount(intent, AddStitching(combined, intent, JDF::JDFStitchingParams::StitchType_Side));
    if (type == JDFSpanBindingType::SpanBindingType_RingBinding)
        AddHoleMaking(combined, intent);
}

void CIntentConverter::ApplyMediaIntent(const JDF::JDFMediaIntent& intent, JDF::JDFMedia media)
{
    using Media = JDF::JDFMedia;
    // An enumeration value the Media has no name for is not written.
    if (!intent.GetFrontCoatings().isNull())
        if (const int coatings = ItoP_Media_Front_Coating(intent.GetFrontCoatings().GetActual()))
            media.SetFrontCoatings(static_cast<Media::EnumCoatings>(coatings));
    if (!intent.GetBackCoatings().isNull())
        if (const int coatings = ItoP_Media_Back_Coating(intent.GetBackCoatings().GetActual()))
            media.SetBackCoatings(static_cast<Media::EnumCoatings>(coatings));
    if (!intent.GetGrade().isNull())
        media.SetGrade(intent.GetGrade().GetActual());
    // Grain direction and media colour are carried over by number, unlike the coatings, which go
    // by name. This holds only while the intent and Media lists number their values alike.
    if (!intent.GetGrainDirection().isNull())
        if (const int direction = intent.GetGrainDirection().GetActual())
            media.SetGrainDirection(static_cast<Media::EnumGrainDirection>(direction));
    if (!intent.GetMediaColor().isNull())
        if (const int color = intent.GetMediaColor().GetActual())
            media.SetMediaColorName(static_cast<Media::EnumNamedColor>(color));
    if (!intent.GetMediaType().isNull())
        media.SetMediaType(intent.GetMediaType().GetActual() == JDF::JDFSpanMediaType::SpanMediaType_Transparency
                               ? Media::MediaType_Transparency
                               : Media::MediaType_Paper);
    if (!intent.GetOpacityLevel().isNull())
        media.SetOpacityLevel(intent.GetOpacityLevel().GetActual());
    if (!intent.GetRecycledPercentage().isNull())
        media.SetRecycledPercentage(intent.GetRecycledPercentage().GetActual());
    if (!intent.GetStockBrand().isNull())
        media.SetBrand(intent.GetStockBrand().GetActual());
    if (!intent.GetStockType().isNull())
        media.SetStockType(intent.GetStockType().GetActual());
    if (!intent.GetTexture().isNull())
        media.SetTexture(intent.GetTexture().GetActual());
    if (!intent.GetThickness().isNull())
        media.SetThickness(intent.GetThickness().GetActual());
    if (!intent.GetWeight().isNull())
        media.SetWeight(intent.GetWeight().GetActual());
}

// The type joins the end of m_types and the full list is written back, so after one stitching it
// ends in "DigitalPrinting Stitching", with Stitching at position 5. m_types must hold this node's
// list, or SetTypes would give it the types of another node.
JDF::JDFResource CIntentConverter::AddFinishingProcess(JDFNode& combined, const wchar_t* type, const wchar_t* params)
{
    m_types += L" ";
    m_types += type;
    combined.SetTypes(SplitTypes(m_types));
    return AppendProcessResource(combined, params, JDFNode::ProcessUsage_AnyInput, nullptr);
}

// The params are returned so that the caller can set the number of stitches, which is not decided
// here. ReferenceEdge is written only for a binding side found in the table.
JDF::JDFStitchingParams CIntentConverter::AddStitching(JDFNode& combined, const JDF::JDFBindingIntent& intent,
                                                       JDF::JDFStitchingParams::EnumStitchType type)
{
    JDF::JDFStitchingParams params = AddFinishingProcess(combined, L"Stitching", L"StitchingParams");
    params.SetStitchType(type);
    if (const SBindingEdges* edges = EdgesOf(intent))
        params.SetReferenceEdge(edges->stitching);
    return params;
}

// The hole pattern is fixed and not read from the intent; only the reference edge follows the
// binding side.
JDF::JDFHoleMakingParams CIntentConverter::AddHoleMaking(JDFNode& combined, const JDF::JDFBindingIntent& intent)
{
    JDF::JDFHoleMakingParams params = AddFinishingProcess(combined, L"HoleMaking", L"HoleMakingParams");
    params.SetHoleType({JDF::JDFHoleMakingParams::HoleType_R3i_US});
    if (const SBindingEdges* edges = EdgesOf(intent))
        params.SetHoleReferenceEdge(edges->holeMaking);
    return params;
}

JDF::JDFFoldingParams CIntentConverter::AddFolding(JDFNode& combined, const JDF::JDFBindingIntent& intent)
{
    JDF::JDFFoldingParams params = AddFinishingProcess(combined, L"Folding", L"FoldingParams");
    params.SetFoldCatalog(L"F4-1");
    const SBindingEdges* edges = EdgesOf(intent);
    // The pointer has to be tested first, since it is null for an intent without a known binding
    // side.
    if (edges && edges->sheetLay != JDF::JDFFoldingParams::SheetLay_Unknown)
        params.SetSheetLay(edges->sheetLay);
    return params;
}

// Just the preferred number is used; a span without one leaves NumberOfStitches as it is.
void CIntentConverter::ApplyStitchCount(const JDF::JDFBindingIntent& intent, JDF::JDFStitchingParams params)
{
    const JDF::JDFIntegerSpan stitchNumber = intent.GetStitchNumber();
    if (!stitchNumber.isNull() && stitchNumber.HasPreferred())
        params.SetNumberOfStitches(stitchNumber.GetPreferred());
}

// Rounds to tenths, after mapping three narrow bands to whole values so that small differences in
// one size disappear: 595.28 gives 595, 841.89 gives 842 and 1190.55 gives 1191. The bands must be
// tested first, as plain rounding would turn 595.28 into 595.3.
double CIntentConverter::RoundedPoints(double points)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::RoundedPoints()");
    if (points >= 595 && points <= 596)
        return 595;
    if (points >= 1190 && points <= 1192)
        return 1191;
    if (points >= 841 && points <= 842)
        return 842;
    // Adding 0.5 makes the truncating cast below round: 612.06 becomes 6121.1, then 6121, then
    // 612.1.
    const double tenths = points * 10 + 0.5;
    // Sizes beyond what a 32-bit count of tenths holds are kept as they are.
    if (!std::isfinite(tenths) || std::fabs(tenths) >= 2147483647.0)
        return points;
    // The check above also keeps NaN and infinity from the cast, which is undefined for a value
    // the integer cannot hold.
    return static_cast<int32_t>(tenths) / 10.0;
}

// Front and back share one mapping and differ in the log line alone.
int CIntentConverter::ItoP_Media_Front_Coating(int intentCoating)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::ItoP_Media_Front_Coating()");
    return MediaCoatingOf(intentCoating);
}

int CIntentConverter::ItoP_Media_Back_Coating(int intentCoating)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::ItoP_Media_Back_Coating()");
    return MediaCoatingOf(intentCoating);
}
