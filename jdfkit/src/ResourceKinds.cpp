/*
 * Gives typed access to references, components, inks, media, colors and part amounts on top of the
 * generic element calls. References are resolved by treating them as resource links, and
 * enumerated values pass through the name tables. A part amount keeps its partition keys as
 * attributes of a Part child, which AppendPartAmount writes and GetPartMap reads.
 */
#include "jdf/JDFResourceKinds.h"

#include "jdf/JDFNode.h"

#include <climits>
#include <sstream>

namespace JDF
{

namespace
{
const wchar_t* const COMPONENT_TYPE_NAMES[] = {L"Unknown", L"Block",        L"Other",          L"Ribbon", L"Sheet",
                                               L"Web",     L"FinalProduct", L"PartialProduct", L"Proof"};
const wchar_t* const MEDIA_UNIT_NAMES[] = {L"Unknown", L"Continuous", L"Roll", L"Sheet"};
} // namespace

JDFResource JDFRefElement::GetTarget() const
{
    // A reference resolves its rRef the way a link does.
    return JDFResourceLink(*this).GetTarget();
}

JDFResource JDFRefElement::GetTargetOfKind(const WString& kind) const
{
    return JDFResourceLink(*this).GetTargetOfKind(kind);
}

std::vector<JDFComponent::EnumComponentType> JDFComponent::GetComponentType() const
{
    std::vector<EnumComponentType> types;
    // Splits at any run of whitespace, so repeated blanks add no entries and text without words
    // gives an empty vector.
    std::wistringstream words(GetAttribute(L"ComponentType"));
    for (std::wstring word; words >> word;)
        types.push_back(static_cast<EnumComponentType>(EnumValue(word, Names(COMPONENT_TYPE_NAMES))));
    return types;
}

void JDFComponent::SetComponentType(EnumComponentType type)
{
    SetComponentType(std::vector<EnumComponentType>{type});
}

void JDFComponent::SetComponentType(const std::vector<EnumComponentType>& types)
{
    WString text;
    for (EnumComponentType type : types)
    {
        const WString name = EnumName(type, Names(COMPONENT_TYPE_NAMES));
        // Skipping a nameless type before the separator is added prevents doubled blanks; Sheet
        // and FinalProduct give "Sheet FinalProduct". If no type has a name, the attribute is
        // still written, as empty text.
        if (name.empty())
            continue;
        if (!text.empty())
            text += L' ';
        text += name;
    }
    SetAttribute(L"ComponentType", text);
}

JDFShape JDFComponent::GetDimensions() const
{
    return HasAttribute(L"Dimensions") ? JDFShape(GetAttribute(L"Dimensions")) : JDFShape();
}

bool JDFInk::GetIntegerAttribute(std::wstring_view name, int& value, std::wstring_view nsURI) const
{
    if (!HasAttribute(name, nsURI))
        return false;
    std::wistringstream stream(GetAttribute(name, nsURI));
    long number = 0;
    // Where long is wider than int, a number such as 3000000000 is read without error, so the
    // range needs its own test.
    if (!(stream >> number) || number < INT_MIN || number > INT_MAX)
        return false;
    // Only whitespace may follow the number: "12 " is accepted, "12.5" and "12abc" are not. On
    // each failure value keeps what the caller had in it.
    stream >> std::ws;
    if (!stream.eof())
        return false;
    value = static_cast<int>(number);
    return true;
}

JDFMedia JDFDigitalPrintingParams::GetMedia() const
{
    KElement media = GetElement(L"Media");
    // A direct Media child takes precedence; MediaRef is followed only without one. Its target may
    // be of another kind, hence the name test below.
    if (media.isNull())
        media = JDFRefElement(GetElement(L"MediaRef")).GetTarget();
    if (media.isNull() || media.GetLocalName() != L"Media")
        return JDFMedia();
    return JDFMedia(media);
}

JDFMedia::EnumMediaUnit JDFMedia::GetMediaUnit() const
{
    return static_cast<EnumMediaUnit>(GetEnumAttribute(L"MediaUnit", Names(MEDIA_UNIT_NAMES)));
}

void JDFMedia::SetMediaUnit(EnumMediaUnit unit)
{
    SetEnumAttribute(L"MediaUnit", unit, Names(MEDIA_UNIT_NAMES));
}

JDFColor JDFColorPool::GetColorWithName(const WString& name) const
{
    const vElement colors = GetChildrenWithAttribute(L"Color", L"Name", {}, name);
    // An empty name finds no color, whatever the search returned. Among several colors of the same
    // name the first counts.
    return colors.empty() || name.empty() ? JDFColor() : JDFColor(colors.front());
}

mAttribute JDFPartAmount::GetPartMap() const
{
    mAttribute partition;
    for (const auto& [key, value] : GetElement(L"Part").GetAttributeMap())
        partition[key] = value;
    return partition;
}

JDFPartAmount JDFAmountPool::AppendPartAmount(const mAttribute& partition)
{
    JDFPartAmount amount(AppendElement(L"PartAmount"));
    // The keys belong on the Part child, not on PartAmount itself, because GetPartMap looks for
    // them there.
    KElement part = amount.AppendElement(L"Part");
    for (const auto& [key, value] : partition)
        part.SetAttribute(key, value);
    return amount;
}

std::vector<JDFPartAmount> JDFAmountPool::GetPartAmountVector() const
{
    std::vector<JDFPartAmount> amounts;
    for (const KElement& element : GetChildElementVector(L"PartAmount"))
        amounts.push_back(JDFPartAmount(element));
    return amounts;
}

} // namespace JDF
