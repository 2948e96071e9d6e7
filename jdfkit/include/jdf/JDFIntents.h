#pragma once

#include "jdf/JDFResource.h"
#include "jdf/JDFTypes.h"

namespace JDF
{

// A span of an intent resource: what the customer asks for, as an Actual
// value (agreed) and a Preferred one. Reads on a missing span or value give
// the type's default (empty text, 0, an unknown enumeration value).
class JDFSpanBase : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFSpanBase)

public:
    bool HasActual() const { return HasAttribute(L"Actual"); }
    bool HasPreferred() const { return HasAttribute(L"Preferred"); }
};

class JDFStringSpan : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFStringSpan)

public:
    WString GetActual() const { return GetAttribute(L"Actual"); }
    WString GetPreferred() const { return GetAttribute(L"Preferred"); }
};
using JDFNameSpan = JDFStringSpan;

class JDFNumberSpan : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFNumberSpan)

public:
    double GetActual() const { return GetRealAttribute(L"Actual"); }
    double GetPreferred() const { return GetRealAttribute(L"Preferred"); }
};

class JDFIntegerSpan : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFIntegerSpan)

public:
    int GetActual() const { return GetIntAttribute(L"Actual"); }
    int GetPreferred() const { return GetIntAttribute(L"Preferred"); }
};

class JDFXYPairSpan : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFXYPairSpan)

public:
    // Throws a JDFException when the value is not an XY pair.
    JDFXYPair GetActual() const { return HasActual() ? JDFXYPair(GetAttribute(L"Actual")) : JDFXYPair(); }
};

class JDFShapeSpan : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFShapeSpan)

public:
    // Throws a JDFException when the value is not a shape.
    JDFShape GetActual() const { return HasActual() ? JDFShape(GetAttribute(L"Actual")) : JDFShape(); }
};

// Enumeration spans: the Actual value's position in the span's name list.
class JDFSpanBindingType : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanBindingType)

public:
    enum EnumSpanBindingType
    {
        SpanBindingType_Unknown, SpanBindingType_Adhesive, SpanBindingType_ChannelBinding,
        SpanBindingType_CoilBinding, SpanBindingType_CornerStitch, SpanBindingType_EdgeGluing,
        SpanBindingType_HardCover, SpanBindingType_LooseBinding, SpanBindingType_PlasticComb,
        SpanBindingType_RingBinding, SpanBindingType_SaddleStitch, SpanBindingType_Sewn, SpanBindingType_SideSewn,
        SpanBindingType_SideStitch, SpanBindingType_SoftCover, SpanBindingType_StripBinding, SpanBindingType_Tape,
        SpanBindingType_ThreadSealing, SpanBindingType_ThreadSewing, SpanBindingType_WireComb
    };
    EnumSpanBindingType GetActual() const;
};

class JDFSpanBindingSide : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanBindingSide)

public:
    enum EnumSpanBindingSide
    {
        SpanBindingSide_Unknown, SpanBindingSide_Top, SpanBindingSide_Bottom, SpanBindingSide_Right,
        SpanBindingSide_Left
    };
    EnumSpanBindingSide GetActual() const;
};

class JDFSpanSides : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanSides)

public:
    enum EnumSpanSides
    {
        SpanSides_Unknown, SpanSides_OneSided, SpanSides_OneSidedBack, SpanSides_TwoSidedHeadToHead,
        SpanSides_TwoSidedHeadToFoot
    };
    EnumSpanSides GetActual() const;
};

class JDFSpanCoatings : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanCoatings)

public:
    enum EnumSpanCoatings
    {
        SpanCoatings_Unknown, SpanCoatings_None, SpanCoatings_Coated, SpanCoatings_Glossy, SpanCoatings_HighGloss,
        SpanCoatings_InkJet, SpanCoatings_Matte, SpanCoatings_Satin, SpanCoatings_Semigloss
    };
    EnumSpanCoatings GetActual() const;
    static WString ValueName(int value);
};

class JDFSpanMediaType : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanMediaType)

public:
    enum EnumSpanMediaType
    {
        SpanMediaType_Unknown, SpanMediaType_Board, SpanMediaType_CorrugatedBoard, SpanMediaType_Envelope,
        SpanMediaType_Other, SpanMediaType_Paper, SpanMediaType_Transparency
    };
    EnumSpanMediaType GetActual() const;
};

// Grain directions and named colours are read by the same name lists as
// the Media attributes they become.
class JDFSpanGrainDirection : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanGrainDirection)

public:
    // A JDFMedia::EnumGrainDirection value.
    int GetActual() const;
};

class JDFSpanNamedColor : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanNamedColor)

public:
    // A JDFMedia::EnumNamedColor value.
    int GetActual() const;
};

class JDFSpanHoleType : public JDFSpanBase
{
    JDF_ELEMENT_HANDLE(JDFSpanHoleType)

public:
    // A JDFHoleMakingParams::EnumHoleType value.
    int GetActual() const;
};

// An intent resource: what a product should be, as spans.
class JDFIntentResource : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFIntentResource)

public:
    // Gives every span below that has a Preferred value but no Actual one
    // the Preferred value as Actual; key names one span only (all when
    // empty).
    void PreferredToActual(const WString& key);
};

// One piece of art a product is made from: its content as a run list.
class JDFArtDelivery : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFArtDelivery, L"ArtDelivery")

public:
    // The RunList inside, or the one a RunListRef points to; null when neither.
    JDFRunList GetRunList() const;
};

class JDFArtDeliveryIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFArtDeliveryIntent, L"ArtDeliveryIntent")

public:
    JDFArtDelivery GetArtDelivery(int index) const { return GetElement(L"ArtDelivery", WString(), index); }
};

class JDFLayoutIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFLayoutIntent, L"LayoutIntent")

public:
    // The Sides attribute (JDF 1.3 on), else the Actual value of the Sides span.
    JDFSpanSides::EnumSpanSides GetSides() const;
    JDFXYPairSpan GetDimensions() const { return GetElement(L"Dimensions"); }
    JDFShapeSpan GetFinishedDimensions() const { return GetElement(L"FinishedDimensions"); }
};

class JDFColorIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFColorIntent, L"ColorIntent")

public:
    JDFNameSpan GetColorStandard() const { return GetElement(L"ColorStandard"); }
};

class JDFBindingIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFBindingIntent, L"BindingIntent")

public:
    JDFSpanBindingType GetBindingType() const { return GetElement(L"BindingType"); }
    JDFSpanBindingSide GetBindingSide() const { return GetElement(L"BindingSide"); }
    // The SideStitching element's StitchNumber span (null without either).
    JDFIntegerSpan GetStitchNumber() const { return GetElement(L"SideStitching").GetElement(L"StitchNumber"); }
    // The RingBinding element's HoleType span (null without either).
    JDFSpanHoleType GetRingBindingHoleType() const { return GetElement(L"RingBinding").GetElement(L"HoleType"); }
};

class JDFMediaIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFMediaIntent, L"MediaIntent")

public:
    JDFSpanCoatings GetFrontCoatings() const { return GetElement(L"FrontCoatings"); }
    JDFSpanCoatings GetBackCoatings() const { return GetElement(L"BackCoatings"); }
    JDFIntegerSpan GetGrade() const { return GetElement(L"Grade"); }
    JDFSpanGrainDirection GetGrainDirection() const { return GetElement(L"GrainDirection"); }
    JDFSpanNamedColor GetMediaColor() const { return GetElement(L"MediaColor"); }
    JDFSpanMediaType GetMediaType() const { return GetElement(L"MediaType"); }
    JDFNumberSpan GetOpacityLevel() const { return GetElement(L"OpacityLevel"); }
    JDFNumberSpan GetRecycledPercentage() const { return GetElement(L"RecycledPercentage"); }
    JDFStringSpan GetStockBrand() const { return GetElement(L"StockBrand"); }
    JDFNameSpan GetStockType() const { return GetElement(L"StockType"); }
    JDFNameSpan GetTexture() const { return GetElement(L"Texture"); }
    JDFNumberSpan GetThickness() const { return GetElement(L"Thickness"); }
    JDFNumberSpan GetWeight() const { return GetElement(L"Weight"); }
};

class JDFProofingIntent : public JDFIntentResource
{
    JDF_ELEMENT_HANDLE(JDFProofingIntent, L"ProofingIntent")
};

} // namespace JDF
