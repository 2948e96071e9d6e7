#pragma once

#include "jdf/JDFResource.h"
#include "jdf/Namespaces.h"
#include "jdf/JDFTypes.h"

#include <vector>

namespace JDF
{

// A reference to a resource: "<Name>Ref" with rRef.
class JDFRefElement : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFRefElement)

public:
    WString GetrRef() const { return GetAttribute(L"rRef"); }
    // The resource whose ID is rRef, anywhere in the document.
    JDFResource GetTarget() const;
    // That resource only when it is of the kind (its local name); else
    // null, as if there were none.
    JDFResource GetTargetOfKind(const WString& kind) const;
};

class JDFMedia : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFMedia, L"Media")

public:
    enum EnumMediaUnit
    {
        MediaUnit_Unknown, MediaUnit_Continuous, MediaUnit_Roll, MediaUnit_Sheet
    };
    enum EnumCoatings
    {
        Coatings_Unknown, Coatings_None, Coatings_Coated, Coatings_Glossy, Coatings_HighGloss, Coatings_InkJet,
        Coatings_Matte, Coatings_Polymer, Coatings_Silver, Coatings_Satin, Coatings_Semigloss
    };
    enum EnumGrainDirection
    {
        GrainDirection_Unknown, GrainDirection_LongEdge, GrainDirection_ShortEdge, GrainDirection_XDirection,
        GrainDirection_YDirection
    };
    enum EnumNamedColor
    {
        NamedColor_Unknown, NamedColor_Black, NamedColor_Blue, NamedColor_Brown, NamedColor_Buff, NamedColor_Cyan,
        NamedColor_Gold, NamedColor_Goldenrod, NamedColor_Gray, NamedColor_Green, NamedColor_Ivory,
        NamedColor_Magenta, NamedColor_MultiColor, NamedColor_Mustard, NamedColor_NoColor, NamedColor_Orange,
        NamedColor_Pink, NamedColor_Red, NamedColor_Silver, NamedColor_Turquoise, NamedColor_Violet,
        NamedColor_White, NamedColor_Yellow
    };
    enum EnumMediaType
    {
        MediaType_Unknown, MediaType_CorrugatedBoard, MediaType_Disc, MediaType_EndBoard, MediaType_EmbossingFoil,
        MediaType_Film, MediaType_Foil, MediaType_GravureCylinder, MediaType_ImagingCylinder,
        MediaType_LaminatingFoil, MediaType_Other, MediaType_Paper, MediaType_Plate, MediaType_SelfAdhesive,
        MediaType_ShrinkFoil, MediaType_Transparency
    };
    static int CoatingsValue(const WString& name);
    static int GrainDirectionValue(const WString& name);
    static int NamedColorValue(const WString& name);

    WString GetProductID() const { return GetAttribute(L"ProductID"); }
    void SetProductID(const WString& id) { SetAttribute(L"ProductID", id); }
    // A missing MediaUnit reads as Unknown.
    EnumMediaUnit GetMediaUnit() const;
    void SetMediaUnit(EnumMediaUnit unit);

    // Width and height in points; throws a JDFException when Dimension is
    // not an XY pair.
    JDFXYPair GetDimension() const { return JDFXYPair(GetAttribute(L"Dimension")); }
    void SetDimension(const JDFXYPair& size) { SetAttribute(L"Dimension", size.GetString()); }
    // Dimension (points) in inches; 0 0 without a Dimension, a JDFException
    // when it is not an XY pair.
    JDFXYPair GetDimensionInch() const;
    // Microns; 0 when absent or not a number.
    double GetThickness() const { return GetRealAttribute(L"Thickness"); }
    void SetFrontCoatings(EnumCoatings coatings);
    void SetBackCoatings(EnumCoatings coatings);
    void SetGrade(int grade) { SetAttribute(L"Grade", grade); }
    void SetGrainDirection(EnumGrainDirection direction);
    void SetMediaColorName(EnumNamedColor color);
    void SetMediaType(EnumMediaType type);
    void SetOpacityLevel(double level) { SetRealAttribute(L"OpacityLevel", level); }
    void SetRecycledPercentage(double percentage) { SetRealAttribute(L"RecycledPercentage", percentage); }
    void SetBrand(const WString& brand) { SetAttribute(L"Brand", brand); }
    void SetStockType(const WString& type) { SetAttribute(L"StockType", type); }
    void SetTexture(const WString& texture) { SetAttribute(L"Texture", texture); }
    // Microns.
    void SetThickness(double microns) { SetRealAttribute(L"Thickness", microns); }
    void SetWeight(double weight) { SetRealAttribute(L"Weight", weight); }
};

// A colour of a ColorPool.
class JDFColor : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFColor, L"Color")

public:
    WString GetName() const { return GetAttribute(L"Name"); }
};

class JDFColorPool : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFColorPool, L"ColorPool")

public:
    // The first Color of that Name; a null element when there is none.
    JDFColor GetColorWithName(const WString& name) const;
};

// The resolution of one kind of object in RenderingParams.
class JDFObjectResolution : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFObjectResolution, L"ObjectResolution")

public:
    // None when Resolution is missing or not an XY pair.
    std::optional<JDFXYPair> GetResolution() const { return JDFXYPair::Read(GetAttribute(L"Resolution")); }
    void SetResolution(const JDFXYPair& resolution) { SetAttribute(L"Resolution", resolution.GetString()); }
};

class JDFRenderingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFRenderingParams, L"RenderingParams")

public:
    JDFObjectResolution GetObjectResolution(int index = 0) const
    {
        return GetElement(L"ObjectResolution", {}, index);
    }
};

class JDFComponent : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFComponent, L"Component")

public:
    enum EnumComponentType
    {
        ComponentType_Unknown, ComponentType_Block, ComponentType_Other, ComponentType_Ribbon,
        ComponentType_Sheet, ComponentType_Web, ComponentType_FinalProduct, ComponentType_PartialProduct,
        ComponentType_Proof
    };

    // The ComponentType list in order; a word outside the list reads as
    // ComponentType_Unknown.
    std::vector<EnumComponentType> GetComponentType() const;
    void SetComponentType(EnumComponentType type);
    void SetComponentType(const std::vector<EnumComponentType>& types);
    // Width, height and depth in points; 0 0 0 without Dimensions, a
    // JDFException when they are not three numbers.
    JDFShape GetDimensions() const;
    // The maker's preview aspect extension texts ("ZQL:AspectX", "ZQL:AspectY"),
    // under whatever prefix the ticket binds the maker's namespace to.
    WString GetAspectX() const { return GetAttribute(L"ZQL:AspectX", ZQL_NAMESPACE_URI); }
    WString GetAspectY() const { return GetAttribute(L"ZQL:AspectY", ZQL_NAMESPACE_URI); }
};
using JDFAutoComponent = JDFComponent;

class JDFDigitalPrintingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFDigitalPrintingParams, L"DigitalPrintingParams")

public:
    // The Media inside, or the one a MediaRef points to; null when neither.
    JDFMedia GetMedia() const;
    JDFRefElement RefMedia(const JDFMedia& media) { return RefElement(media); }
    // The margins the printer cannot print on, in points (0 when absent).
    double GetNonPrintableMarginBottom() const { return GetRealAttribute(L"NonPrintableMarginBottom"); }
    double GetNonPrintableMarginLeft() const { return GetRealAttribute(L"NonPrintableMarginLeft"); }
    double GetNonPrintableMarginRight() const { return GetRealAttribute(L"NonPrintableMarginRight"); }
    double GetNonPrintableMarginTop() const { return GetRealAttribute(L"NonPrintableMarginTop"); }
};

// The inks of a job, one child element per ink in document order.
class JDFInk : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFInk, L"Ink")

public:
    // True, with the value, when the attribute is a whole integer (an
    // optional sign and decimal digits, nothing else but surrounding blanks).
    bool GetIntegerAttribute(std::wstring_view name, int& value, std::wstring_view nsURI = {}) const;
};

class JDFApprovalParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFApprovalParams, L"ApprovalParams")

public:
    int GetMinApprovals() const { return GetIntAttribute(L"MinApprovals", WString(), 1); }
    void SetMinApprovals(int count) { SetAttribute(L"MinApprovals", count); }
};

// An amount of one partition, inside an AmountPool.
class JDFPartAmount : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFPartAmount, L"PartAmount")

public:
    double GetAmount() const { return GetRealAttribute(L"Amount"); }
    void SetAmount(double amount) { SetRealAttribute(L"Amount", amount); }
    double GetActualAmount() const { return GetRealAttribute(L"ActualAmount"); }
    void SetActualAmount(double amount) { SetRealAttribute(L"ActualAmount", amount); }
    // The partition keys of its Part child.
    mAttribute GetPartMap() const;
};

class JDFAmountPool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAmountPool, L"AmountPool")

public:
    std::vector<JDFPartAmount> GetPartAmountVector() const;
    // A new PartAmount for the partition, its keys in a Part child.
    JDFPartAmount AppendPartAmount(const mAttribute& partition);
};

} // namespace JDF
