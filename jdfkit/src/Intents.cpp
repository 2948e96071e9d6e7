/*
 * Reads the chosen values of intent resources. Each span's GetActual turns the text of its Actual
 * attribute into an enum value, either through a name table here or through the lookup of a
 * process resource. PreferredToActual fills in missing Actual values from Preferred, so it has to
 * run before the getters if preferences are to count as choices.
 */
#include "jdf/JDFIntents.h"

#include "jdf/JDFProcessResources.h"
#include "jdf/JDFResourceKinds.h"

namespace JDF
{

namespace
{
// The position in each of these tables is cast straight to the enum, so a table must keep the
// order of its enum, with Unknown at 0.
const wchar_t* const BINDING_TYPE_NAMES[] = {
    L"Unknown",      L"Adhesive",     L"ChannelBinding", L"CoilBinding", L"CornerStitch",  L"EdgeGluing",
    L"HardCover",    L"LooseBinding", L"PlasticComb",    L"RingBinding", L"SaddleStitch",  L"Sewn",
    L"SideSewn",     L"SideStitch",   L"SoftCover",      L"StripBinding", L"Tape",         L"ThreadSealing",
    L"ThreadSewing", L"WireComb"};
const wchar_t* const BINDING_SIDE_NAMES[] = {L"Unknown", L"Top", L"Bottom", L"Right", L"Left"};
const wchar_t* const SPAN_SIDES_NAMES[] = {L"Unknown", L"OneSided", L"OneSidedBack", L"TwoSidedHeadToHead",
                                           L"TwoSidedHeadToFoot"};
const wchar_t* const SPAN_COATINGS_NAMES[] = {L"Unknown", L"None",  L"Coated", L"Glossy",   L"HighGloss",
                                              L"InkJet",  L"Matte", L"Satin",  L"Semigloss"};
const wchar_t* const SPAN_MEDIA_TYPE_NAMES[] = {L"Unknown", L"Board", L"CorrugatedBoard", L"Envelope",
                                                L"Other",   L"Paper", L"Transparency"};

// The Actual value's position in the list (0 when missing or unknown).
int ActualValue(const JDFSpanBase& span, const JDFElement::EnumNames& names)
{
    return JDFElement::EnumValue(span.GetAttribute(L"Actual"), names);
}

// Walks all descendants depth first; the starting element itself is not changed. An empty key
// accepts elements of any name, and a key limits only what is changed, not how deep the walk goes.
void PreferredToActualBelow(KElement element, const WString& key)
{
    for (KElement child = element.GetFirstChildElement(); !child.isNull(); child = child.GetNextSiblingElement())
    {
        // An Actual that is already there wins over Preferred and is left as it is.
        if ((key.empty() || child.GetNodeName() == key) && child.HasAttribute(L"Preferred")
            && !child.HasAttribute(L"Actual"))
            child.SetAttribute(L"Actual", child.GetAttribute(L"Preferred"));
        PreferredToActualBelow(child, key);
    }
}
} // namespace

JDFSpanBindingType::EnumSpanBindingType JDFSpanBindingType::GetActual() const
{
    return static_cast<EnumSpanBindingType>(ActualValue(*this, Names(BINDING_TYPE_NAMES)));
}

JDFSpanBindingSide::EnumSpanBindingSide JDFSpanBindingSide::GetActual() const
{
    return static_cast<EnumSpanBindingSide>(ActualValue(*this, Names(BINDING_SIDE_NAMES)));
}

JDFSpanSides::EnumSpanSides JDFSpanSides::GetActual() const
{
    return static_cast<EnumSpanSides>(ActualValue(*this, Names(SPAN_SIDES_NAMES)));
}

JDFSpanSides::EnumSpanSides JDFLayoutIntent::GetSides() const
{
    // An attribute named Sides takes precedence; only without it is the child element Sides read
    // as a span.
    if (HasAttribute(L"Sides"))
        return static_cast<JDFSpanSides::EnumSpanSides>(GetEnumAttribute(L"Sides", Names(SPAN_SIDES_NAMES)));
    return JDFSpanSides(GetElement(L"Sides")).GetActual();
}

JDFSpanCoatings::EnumSpanCoatings JDFSpanCoatings::GetActual() const
{
    return static_cast<EnumSpanCoatings>(ActualValue(*this, Names(SPAN_COATINGS_NAMES)));
}

WString JDFSpanCoatings::ValueName(int value)
{
    return EnumName(value, Names(SPAN_COATINGS_NAMES));
}

JDFSpanMediaType::EnumSpanMediaType JDFSpanMediaType::GetActual() const
{
    return static_cast<EnumSpanMediaType>(ActualValue(*this, Names(SPAN_MEDIA_TYPE_NAMES)));
}

int JDFSpanGrainDirection::GetActual() const
{
    // Uses the lookup of JDFMedia, so that intent and media share one numbering of the values.
    return JDFMedia::GrainDirectionValue(GetAttribute(L"Actual"));
}

int JDFSpanNamedColor::GetActual() const
{
    return JDFMedia::NamedColorValue(GetAttribute(L"Actual"));
}

int JDFSpanHoleType::GetActual() const
{
    return JDFHoleMakingParams::HoleTypeValue(GetAttribute(L"Actual"));
}

void JDFIntentResource::PreferredToActual(const WString& key)
{
    RequireNotNull();
    PreferredToActualBelow(*this, key);
}

JDFRunList JDFArtDelivery::GetRunList() const
{
    // A run list standing directly in the element comes first. Otherwise the reference is
    // followed, and its target is taken only if it is a RunList.
    const KElement runList = GetElement(L"RunList");
    if (!runList.isNull())
        return JDFRunList(runList);
    return JDFRunList(JDFRefElement(GetElement(L"RunListRef")).GetTargetOfKind(L"RunList"));
}

} // namespace JDF
