/*
 * Typed views of the XML elements that describe production steps: layout preparation, colorants,
 * stitching, hole making and folding. The data lives in the element's attributes and children, so
 * the inline setters write text through the base class and the getters read it back. Choices from
 * a fixed list go through enums whose zero value is Unknown, while free names such as fold
 * catalogs stay plain text. The page cell is a plain element reached through the layout
 * parameters, not a resource of its own.
 */
#pragma once

#include "jdf/JDFResource.h"
#include "jdf/JDFTypes.h"

#include <vector>

namespace JDF
{

// The page cell of a layout: the trimmed page size.
class JDFPageCell : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFPageCell, L"PageCell")

public:
    // Throws a JDFException when TrimSize is not an XY pair; (0, 0) without one.
    JDFXYPair GetTrimSize() const;
    void SetTrimSize(const JDFXYPair& size) { SetAttribute(L"TrimSize", size.GetString()); }
};

class JDFLayoutPreparationParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFLayoutPreparationParams, L"LayoutPreparationParams")

public:
    enum EnumSides
    {
        Sides_Unknown, Sides_OneSidedBackFlipX, Sides_OneSidedBackFlipY, Sides_OneSidedFront, Sides_TwoSidedFlipX,
        Sides_TwoSidedFlipY
    };
    EnumSides GetSides() const;
    void SetSides(EnumSides sides);
    // Throws a JDFException when NumberUp is not an XY pair.
    JDFXYPair GetNumberUp() const { return JDFXYPair(GetAttribute(L"NumberUp")); }
    // Both axes share one attribute, so changing only one means reading the pair, altering it and
    // writing it back; that read throws on malformed text, whereas this call replaces the old text
    // without parsing it.
    void SetNumberUp(const JDFXYPair& numberUp) { SetAttribute(L"NumberUp", numberUp.GetString()); }
    void SetStackDepth(int depth) { SetAttribute(L"StackDepth", depth); }
    void SetPageDistributionScheme(const WString& scheme) { SetAttribute(L"PageDistributionScheme", scheme); }
    void SetFoldCatalog(const WString& catalog) { SetAttribute(L"FoldCatalog", catalog); }
    JDFPageCell GetPageCell() const { return GetElement(L"PageCell"); }
    // Does not look for an existing cell; call GetPageCell first and append only when it returns
    // null, or the layout can end up with two.
    JDFPageCell AppendPageCell() { return AppendElement(L"PageCell"); }
};

class JDFColorantControl : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFColorantControl, L"ColorantControl")

public:
    WString GetProcessColorModel() const { return GetAttribute(L"ProcessColorModel"); }
    void SetProcessColorModel(const WString& model) { SetAttribute(L"ProcessColorModel", model); }
    // The Name of every SeparationSpec of the ColorantOrder, in order.
    std::vector<WString> GetColorantOrderNames() const;
};

class JDFStitchingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFStitchingParams, L"StitchingParams")

public:
    enum EnumStitchType
    {
        StitchType_Unknown, StitchType_Saddle, StitchType_Side, StitchType_Corner
    };
    enum EnumReferenceEdge
    {
        ReferenceEdge_Unknown, ReferenceEdge_Top, ReferenceEdge_Left, ReferenceEdge_Right, ReferenceEdge_Bottom
    };
    void SetStitchType(EnumStitchType type);
    void SetReferenceEdge(EnumReferenceEdge edge);
    void SetNumberOfStitches(int count) { SetAttribute(L"NumberOfStitches", count); }
};

class JDFHoleMakingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFHoleMakingParams, L"HoleMakingParams")

public:
    // The hole patterns, by their names in the order of the JDF tables.
    enum EnumHoleType
    {
        // Values count up from Unknown = 0, so R2_generic is 1 and Explicit is 34; a name inserted
        // midway shifts those after it, which matters because SetHoleType and HoleTypeName take
        // plain ints.
        HoleType_Unknown, HoleType_R2_generic, HoleType_S1_generic, HoleType_S_generic, HoleType_R2m_DIN,
        HoleType_R2m_ISO, HoleType_R2m_MIB, HoleType_R2i_US_a, HoleType_R2i_US_b, HoleType_R3_generic,
        HoleType_R3i_US, HoleType_R4_generic, HoleType_R4m_DIN_A4, HoleType_R4m_DIN_A5, HoleType_R4m_swedish,
        HoleType_R4i_US, HoleType_R5_generic, HoleType_R5i_US_a, HoleType_R5i_US_b, HoleType_R5i_US_c,
        HoleType_R6_generic, HoleType_R6m_4h2s, HoleType_R6m_DIN_A5, HoleType_R7_generic, HoleType_R7i_US_a,
        HoleType_R7i_US_b, HoleType_R7i_US_c, HoleType_R11m_7h4s, HoleType_P16_9i_rect_0t, HoleType_P12m_rect_0t,
        HoleType_W2_1i_round_0t, HoleType_W2_1i_square_0t, HoleType_W3_1i_square_0t, HoleType_C9_5m_round_0t,
        HoleType_Explicit
    };
    // Not interchangeable with the stitching parameters' EnumReferenceEdge: Left is 1 here but 2
    // there, where 1 means Top, so a cast would pick another edge.
    enum EnumHoleReferenceEdge
    {
        HoleReferenceEdge_Unknown, HoleReferenceEdge_Left, HoleReferenceEdge_Right, HoleReferenceEdge_Top,
        HoleReferenceEdge_Bottom, HoleReferenceEdge_Pattern
    };
    // Values outside the list are left out.
    void SetHoleType(const std::vector<int>& types);
    void SetHoleReferenceEdge(EnumHoleReferenceEdge edge);
    static WString HoleTypeName(int type);
    static int HoleTypeValue(const WString& name);
};

class JDFFoldingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFFoldingParams, L"FoldingParams")

public:
    enum EnumSheetLay
    {
        SheetLay_Unknown, SheetLay_Left, SheetLay_Right, SheetLay_Center
    };
    // The catalog name is passed on as given, with no check here.
    void SetFoldCatalog(const WString& catalog) { SetAttribute(L"FoldCatalog", catalog); }
    void SetSheetLay(EnumSheetLay sheetLay);
};

} // namespace JDF
