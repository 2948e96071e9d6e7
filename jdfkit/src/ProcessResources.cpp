/*
 * Reads and writes attributes of process resources, most of them enumerated values stored as text.
 * A name table for each enumeration is the only tie between number and text, and the setters,
 * getters and lookup functions of one enumeration share its table, so a value written by one can
 * be read by another. The remaining methods return sizes, with a default pair when the attribute
 * is absent, and the colorant names in order.
 */
#include "jdf/JDFProcessResources.h"
#include "jdf/JDFResourceKinds.h"

namespace JDF
{

namespace
{
// As in the tables below, a name's position stands for its enum value. Entries must keep the order
// of the enum in the header; inserting one in the middle would give every later value the wrong
// name.
const wchar_t* const SIDES_NAMES[] = {L"Unknown",       L"OneSidedBackFlipX", L"OneSidedBackFlipY",
                                      L"OneSidedFront", L"TwoSidedFlipX",     L"TwoSidedFlipY"};
const wchar_t* const STITCH_TYPE_NAMES[] = {L"Unknown", L"Saddle", L"Side", L"Corner"};
const wchar_t* const REFERENCE_EDGE_NAMES[] = {L"Unknown", L"Top", L"Left", L"Right", L"Bottom"};
// Used in both directions, by HoleTypeName and HoleTypeValue, and through the former by
// SetHoleType.
const wchar_t* const HOLE_TYPE_NAMES[] = {
    L"Unknown",        L"R2-generic",      L"S1-generic",       L"S-generic",        L"R2m-DIN",
    L"R2m-ISO",        L"R2m-MIB",         L"R2i-US-a",         L"R2i-US-b",         L"R3-generic",
    L"R3i-US",         L"R4-generic",      L"R4m-DIN-A4",       L"R4m-DIN-A5",       L"R4m-swedish",
    L"R4i-US",         L"R5-generic",      L"R5i-US-a",         L"R5i-US-b",         L"R5i-US-c",
    L"R6-generic",     L"R6m-4h2s",        L"R6m-DIN-A5",       L"R7-generic",       L"R7i-US-a",
    L"R7i-US-b",       L"R7i-US-c",        L"R11m-7h4s",        L"P16_9i-rect-0t",   L"P12m-rect-0t",
    L"W2_1i-round-0t", L"W2_1i-square-0t", L"W3_1i-square-0t",  L"C9.5m-round-0t",   L"Explicit"};
// Not interchangeable with REFERENCE_EDGE_NAMES: Left is at position 1 here and at 2 there, and
// Pattern exists only here.
const wchar_t* const HOLE_REFERENCE_EDGE_NAMES[] = {L"Unknown", L"Left", L"Right", L"Top", L"Bottom", L"Pattern"};
const wchar_t* const SHEET_LAY_NAMES[] = {L"Unknown", L"Left", L"Right", L"Center"};
// One table serves the front and the back of the medium as well as CoatingsValue, so a change here
// affects all three.
const wchar_t* const COATINGS_NAMES[] = {L"Unknown", L"None",    L"Coated", L"Glossy", L"HighGloss", L"InkJet",
                                         L"Matte",   L"Polymer", L"Silver", L"Satin",  L"Semigloss"};
const wchar_t* const GRAIN_DIRECTION_NAMES[] = {L"Unknown", L"LongEdge", L"ShortEdge", L"XDirection",
                                                L"YDirection"};
const wchar_t* const NAMED_COLOR_NAMES[] = {
    L"Unknown", L"Black",  L"Blue",   L"Brown", L"Buff",      L"Cyan",      L"Gold",   L"Goldenrod",
    L"Gray",    L"Green",  L"Ivory",  L"Magenta", L"MultiColor", L"Mustard", L"NoColor", L"Orange",
    L"Pink",    L"Red",    L"Silver", L"Turquoise", L"Violet", L"White",     L"Yellow"};
const wchar_t* const MEDIA_TYPE_NAMES[] = {
    L"Unknown",         L"CorrugatedBoard", L"Disc",           L"EndBoard", L"EmbossingFoil", L"Film",
    L"Foil",            L"GravureCylinder", L"ImagingCylinder", L"LaminatingFoil", L"Other", L"Paper",
    L"Plate",           L"SelfAdhesive",    L"ShrinkFoil",     L"Transparency"};
} // namespace

JDFXYPair JDFPageCell::GetTrimSize() const
{
    // Tests for the attribute first, so that an absent TrimSize gives a default pair instead of
    // parsing text that is not there.
    return HasAttribute(L"TrimSize") ? JDFXYPair(GetAttribute(L"TrimSize")) : JDFXYPair();
}

JDFLayoutPreparationParams::EnumSides JDFLayoutPreparationParams::GetSides() const
{
    return static_cast<EnumSides>(GetEnumAttribute(L"Sides", Names(SIDES_NAMES)));
}

void JDFLayoutPreparationParams::SetSides(EnumSides sides)
{
    SetEnumAttribute(L"Sides", sides, Names(SIDES_NAMES));
}

void JDFStitchingParams::SetStitchType(EnumStitchType type)
{
    SetEnumAttribute(L"StitchType", type, Names(STITCH_TYPE_NAMES));
}

void JDFStitchingParams::SetReferenceEdge(EnumReferenceEdge edge)
{
    SetEnumAttribute(L"ReferenceEdge", edge, Names(REFERENCE_EDGE_NAMES));
}

void JDFHoleMakingParams::SetHoleType(const std::vector<int>& types)
{
    std::vector<WString> names;
    // Numbers without a name in the table are dropped and the others keep their order: 1 and 2
    // give R2-generic and S1-generic. When nothing is left, the attribute is still set from an
    // empty list.
    for (int type : types)
        if (!HoleTypeName(type).empty())
            names.push_back(HoleTypeName(type));
    SetListAttribute(L"HoleType", names);
}

void JDFHoleMakingParams::SetHoleReferenceEdge(EnumHoleReferenceEdge edge)
{
    SetEnumAttribute(L"HoleReferenceEdge", edge, Names(HOLE_REFERENCE_EDGE_NAMES));
}

WString JDFHoleMakingParams::HoleTypeName(int type)
{
    return EnumName(type, Names(HOLE_TYPE_NAMES));
}

// The reverse of HoleTypeName over the same table: "S1-generic" stands at position 2, the number
// that HoleTypeName turns back into that text.
int JDFHoleMakingParams::HoleTypeValue(const WString& name)
{
    return EnumValue(name, Names(HOLE_TYPE_NAMES));
}

void JDFFoldingParams::SetSheetLay(EnumSheetLay sheetLay)
{
    SetEnumAttribute(L"SheetLay", sheetLay, Names(SHEET_LAY_NAMES));
}

// These three turn text into the number that the matching setter below accepts, since both sides
// use the same table.
int JDFMedia::CoatingsValue(const WString& name) { return EnumValue(name, Names(COATINGS_NAMES)); }
int JDFMedia::GrainDirectionValue(const WString& name) { return EnumValue(name, Names(GRAIN_DIRECTION_NAMES)); }
int JDFMedia::NamedColorValue(const WString& name) { return EnumValue(name, Names(NAMED_COLOR_NAMES)); }

void JDFMedia::SetFrontCoatings(EnumCoatings coatings)
{
    SetEnumAttribute(L"FrontCoatings", coatings, Names(COATINGS_NAMES));
}

void JDFMedia::SetBackCoatings(EnumCoatings coatings)
{
    SetEnumAttribute(L"BackCoatings", coatings, Names(COATINGS_NAMES));
}

void JDFMedia::SetGrainDirection(EnumGrainDirection direction)
{
    SetEnumAttribute(L"GrainDirection", direction, Names(GRAIN_DIRECTION_NAMES));
}

void JDFMedia::SetMediaColorName(EnumNamedColor color)
{
    SetEnumAttribute(L"MediaColorName", color, Names(NAMED_COLOR_NAMES));
}

void JDFMedia::SetMediaType(EnumMediaType type)
{
    SetEnumAttribute(L"MediaType", type, Names(MEDIA_TYPE_NAMES));
}

JDFXYPair JDFMedia::GetDimensionInch() const
{
    if (!HasAttribute(L"Dimension"))
        return JDFXYPair();
    // Dimension is held in points, 72 to the inch, so 720 by 1440 becomes 10 by 20.
    const JDFXYPair points = GetDimension();
    return JDFXYPair(points.GetX() / 72, points.GetY() / 72);
}

std::vector<WString> JDFColorantControl::GetColorantOrderNames() const
{
    std::vector<WString> names;
    // Every SeparationSpec adds one entry, with no check for a Name, so positions in the result
    // match the positions of the elements.
    for (const KElement& separation : GetElement(L"ColorantOrder").GetChildElementVector(L"SeparationSpec"))
        names.push_back(separation.GetAttribute(L"Name"));
    return names;
}

} // namespace JDF
