/*
 * Gives namespace-aware access to an XML tree held by pugixml. An element is a light handle,
 * m_node together with m_document, so copies of a handle refer to the same node. Lookups by name
 * turn the wide names into narrow ones and go through FindAttribute or ElementMatches, which leave
 * prefixes to NameMatches and ResolvePrefix. Reading through a null handle gives an empty result
 * or the caller's default, while changes call RequireNotNull and throw; RemoveChild returns false
 * instead.
 */
#include "jdf/KElement.h"

#include "DocumentData.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFTypes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace JDF
{

namespace
{

using pugi::xml_attribute;
using pugi::xml_node;

// Returns a pointer into name, not a copy, so the result lives only as long as name does. For
// j:Pool it points at Pool.
const char* LocalPart(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

std::string PrefixPart(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, colon) : std::string();
}

// The namespace URI bound to prefix (empty: the default namespace) where
// node stands; empty when none is declared.
std::string ResolvePrefix(xml_node node, const std::string& prefix)
{
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (; node && node.type() == pugi::node_element; node = node.parent())
    {
        // The walk starts at the node itself and goes outwards, so the nearest declaration wins.
        // The test is whether the attribute exists, not whether it has text, so an empty xmlns
        // ends the search and hides an outer default namespace.
        if (xml_attribute attribute = node.attribute(declaration.c_str()))
            return attribute.value();
    }
    return std::string();
}

const std::string& JDFNamespace()
{
    static const std::string uri = ToUTF8(JDF_NAMESPACE_URI);
    return uri;
}

// A name asked for matches a qualified name as written, or, with a
// namespace URI, a name of that namespace with the same local part. A name
// without prefix and namespace is one of JDF's: it matches also where a
// ticket writes the JDF namespace with a prefix of its own.
bool NameMatches(xml_node scope, const char* qualified, const char* name, const char* nsURI)
{
    // An empty name matches anything, which is how callers ask for all elements. A name equal to
    // the qualified one is accepted before any namespace is looked at, so nsURI matters only when
    // the spellings differ.
    if (*name == '\0' || std::strcmp(name, qualified) == 0)
        return true;
    const bool jdfName = *nsURI == '\0';
    // Without a namespace URI, a name with a prefix matches only as written. Two names without
    // prefix have already been found to differ, so they need no walk up the tree either.
    if (jdfName && (std::strchr(name, ':') || !std::strchr(qualified, ':')))
        return false;
    if (std::strcmp(LocalPart(qualified), LocalPart(name)) != 0)
        return false;
    // Asked for Pool without a URI, j:Pool matches where j is bound to the JDF namespace, and
    // x:Pool does not where x is bound to another.
    return ResolvePrefix(scope, PrefixPart(qualified)) == (jdfName ? JDFNamespace().c_str() : nsURI);
}

// The name a new child of parent gets: one of JDF's, without prefix and
// namespace, takes the parent's prefix where the JDF namespace is written
// with one, so that it stays in that namespace.
std::string ChildName(xml_node parent, const char* name, const char* nsURI)
{
    const std::string prefix = *nsURI || std::strchr(name, ':') ? std::string() : PrefixPart(parent.name());
    // Under a parent j:JDF, Pool becomes j:Pool if j is bound to the JDF namespace. If the default
    // namespace is JDF's as well, the plain name already belongs there and stays as it is.
    if (prefix.empty() || ResolvePrefix(parent, prefix) != JDFNamespace() || ResolvePrefix(parent, "") == JDFNamespace())
        return name;
    return prefix + ":" + name;
}

bool ElementMatches(xml_node node, const char* name, const char* nsURI)
{
    return node.type() == pugi::node_element && NameMatches(node, node.name(), name, nsURI);
}

xml_attribute FindAttribute(xml_node node, const char* name, const char* nsURI)
{
    // The spelling asked for has priority over a match by namespace. Without a URI it is the only
    // way to match, so plain attribute names never cost a walk through the ancestors.
    if (xml_attribute exact = node.attribute(name))
        return exact;
    if (*nsURI == '\0')
        return xml_attribute();
    for (xml_attribute attribute : node.attributes())
    {
        // Unprefixed attributes belong to no namespace.
        if (std::strchr(attribute.name(), ':') && NameMatches(node, attribute.name(), name, nsURI))
            return attribute;
    }
    return xml_attribute();
}

xml_node NthChild(xml_node parent, const char* name, const char* nsURI, int index)
{
    for (xml_node child = parent.first_child(); child; child = child.next_sibling())
    {
        // The index is counted down only for matching children, because the right-hand side is
        // evaluated only then. Index 0 is therefore the first match, whatever stands before it.
        if (ElementMatches(child, name, nsURI) && index-- == 0)
            return child;
    }
    return xml_node();
}

// Next element after node in document order, staying below root.
xml_node NextInTree(xml_node node, xml_node root)
{
    // Children come before siblings. When a branch ends, the walk climbs until an ancestor has a
    // next sibling, and it stops at root before looking at root's own siblings, which would leave
    // the subtree.
    if (xml_node child = node.first_child())
        return child;
    while (node && node != root)
    {
        if (xml_node sibling = node.next_sibling())
            return sibling;
        node = node.parent();
    }
    return xml_node();
}

WString IntText(int value)
{
    return WString(std::to_wstring(value));
}

} // namespace

WString KElement::GetNodeName() const
{
    return isNull() ? WString() : FromUTF8(pugi::xml_node(m_node).name());
}

WString KElement::GetLocalName() const
{
    return isNull() ? WString() : FromUTF8(LocalPart(pugi::xml_node(m_node).name()));
}

WString KElement::GetNamespaceURI() const
{
    if (isNull())
        return WString();
    xml_node node(m_node);
    // The element itself is the starting point, since it may carry the declaration of its own
    // prefix.
    return FromUTF8(ResolvePrefix(node, PrefixPart(node.name())).c_str());
}

bool KElement::HasAttribute(std::wstring_view name, std::wstring_view nsURI) const
{
    return !isNull() && FindAttribute(xml_node(m_node), NarrowText(name).c_str(), NarrowText(nsURI).c_str());
}

WString KElement::GetAttribute(std::wstring_view name, std::wstring_view nsURI, const WString& def) const
{
    if (isNull())
        return def;
    xml_attribute attribute = FindAttribute(xml_node(m_node), NarrowText(name).c_str(), NarrowText(nsURI).c_str());
    // An attribute that is present but empty returns its empty text; def is only for a missing
    // one.
    return attribute ? FromUTF8(attribute.value()) : def;
}

int KElement::GetIntAttribute(std::wstring_view name, std::wstring_view nsURI, int def) const
{
    if (!HasAttribute(name, nsURI))
        return def;
    const std::string text = ToUTF8(GetAttribute(name, nsURI));
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // No digits at the start means def, whereas text after the number is ignored: 12pt reads as
    // 12.
    if (end == text.c_str())
        return def;
    // Beyond an int the number stops at its limit, as strtol does at a long's.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

double KElement::GetRealAttribute(std::wstring_view name, std::wstring_view nsURI, double def) const
{
    if (!HasAttribute(name, nsURI))
        return def;
    const std::string text = ToUTF8(GetAttribute(name, nsURI));
    std::istringstream stream(text);
    // The classic locale keeps the point as decimal separator whatever global locale the program
    // has set.
    stream.imbue(std::locale::classic());
    double value = def;
    // A failed extraction may overwrite value with zero, so def is returned explicitly instead of
    // value.
    return (stream >> value) ? value : def;
}

bool KElement::GetBoolAttribute(std::wstring_view name, std::wstring_view nsURI, bool def) const
{
    if (!HasAttribute(name, nsURI))
        return def;
    const WString text = GetAttribute(name, nsURI);
    if (text == L"true" || text == L"1")
        return true;
    if (text == L"false" || text == L"0")
        return false;
    // Text that is neither form of true or false counts as if the attribute were missing and
    // raises no error.
    return def;
}

WString KElement::GetInheritedAttribute(std::wstring_view name, std::wstring_view nsURI, const WString& def) const
{
    // The search begins at this element, so its own attribute overrides an inherited one. An empty
    // attribute also ends the search, because only its presence is tested.
    for (KElement element = *this; !element.isNull(); element = element.GetParentNode())
    {
        if (element.HasAttribute(name, nsURI))
            return element.GetAttribute(name, nsURI);
    }
    return def;
}

bool KElement::HasAncestorAttribute(std::wstring_view name, std::wstring_view nsURI) const
{
    // This element counts as well, so the answer agrees with where GetInheritedAttribute would
    // find a value.
    for (KElement element = *this; !element.isNull(); element = element.GetParentNode())
    {
        if (element.HasAttribute(name, nsURI))
            return true;
    }
    return false;
}

std::vector<std::pair<WString, WString>> KElement::GetAttributeMap() const
{
    std::vector<std::pair<WString, WString>> result;
    if (!isNull())
    {
        // Attributes come in document order with their names as written, so prefixes are kept and
        // xmlns declarations are included.
        for (xml_attribute attribute : xml_node(m_node).attributes())
            result.emplace_back(FromUTF8(attribute.name()), FromUTF8(attribute.value()));
    }
    return result;
}

void KElement::SetAttribute(std::wstring_view name, const WString& value, std::wstring_view nsURI)
{
    RequireNotNull();
    xml_node node(m_node);
    const NarrowText narrowName(name);
    const NarrowText narrowURI(nsURI);
    // An attribute found by namespace under another prefix is changed in place and keeps that
    // prefix, so no second one with the same meaning is added.
    xml_attribute attribute = FindAttribute(node, narrowName.c_str(), narrowURI.c_str());
    if (!attribute)
    {
        const std::string prefix = PrefixPart(narrowName.c_str());
        // A prefix with no binding in scope is declared here, as the name would otherwise belong
        // to no namespace. The prefix xmlns is left out because it is reserved for the
        // declarations themselves.
        if (!prefix.empty() && !narrowURI.empty() && prefix != "xmlns"
            && ResolvePrefix(node, prefix).empty())
            node.append_attribute(("xmlns:" + prefix).c_str()) = narrowURI.c_str();
        attribute = node.append_attribute(narrowName.c_str());
    }
    attribute.set_value(ToUTF8(value).c_str());
}

void KElement::SetAttribute(std::wstring_view name, int value, std::wstring_view nsURI)
{
    SetAttribute(name, IntText(value), nsURI);
}

void KElement::SetBoolAttribute(std::wstring_view name, bool value, std::wstring_view nsURI)
{
    SetAttribute(name, WString(value ? L"true" : L"false"), nsURI);
}

void KElement::SetRealAttribute(std::wstring_view name, double value, std::wstring_view nsURI)
{
    SetAttribute(name, RealText(value), nsURI);
}

void KElement::RemoveAttribute(std::wstring_view name, std::wstring_view nsURI)
{
    RequireNotNull();
    xml_node node(m_node);
    if (xml_attribute attribute = FindAttribute(node, NarrowText(name).c_str(), NarrowText(nsURI).c_str()))
        node.remove_attribute(attribute);
}

void KElement::AddNameSpace(std::wstring_view prefix, std::wstring_view nsURI)
{
    // An empty prefix sets the default namespace. An existing declaration of the prefix on this
    // element is overwritten, and names below that rely on it then resolve to the new URI.
    SetAttribute(prefix.empty() ? std::wstring(L"xmlns") : L"xmlns:" + std::wstring(prefix), WString(std::wstring(nsURI)));
}

KElement KElement::GetElement(std::wstring_view name, std::wstring_view nsURI, int index) const
{
    if (isNull() || index < 0)
        return KElement();
    return ElementAccess::Make(m_document, NthChild(xml_node(m_node), NarrowText(name).c_str(), NarrowText(nsURI).c_str(), index));
}

vElement KElement::GetChildElementVector(std::wstring_view name, std::wstring_view nsURI) const
{
    vElement result;
    if (isNull())
        return result;
    const NarrowText narrowName(name);
    const NarrowText narrowURI(nsURI);
    for (xml_node child = xml_node(m_node).first_child(); child; child = child.next_sibling())
    {
        if (ElementMatches(child, narrowName.c_str(), narrowURI.c_str()))
            result.push_back(ElementAccess::Make(m_document, child));
    }
    return result;
}

int KElement::NumChildElements(std::wstring_view name, std::wstring_view nsURI) const
{
    // Collects handles for all matches just to count them, so a loop should keep the count rather
    // than ask again on each pass.
    return static_cast<int>(GetChildElementVector(name, nsURI).size());
}

KElement KElement::GetChildByTagName(std::wstring_view name, std::wstring_view nsURI, int index) const
{
    if (isNull() || index < 0)
        return KElement();
    const NarrowText narrowName(name);
    const NarrowText narrowURI(nsURI);
    const xml_node root(m_node);
    // Starting with the step after root leaves this element out: only descendants are candidates,
    // in document order, and an element without children ends the loop at once.
    for (xml_node node = NextInTree(root, root); node; node = NextInTree(node, root))
    {
        if (ElementMatches(node, narrowName.c_str(), narrowURI.c_str()) && index-- == 0)
            return ElementAccess::Make(m_document, node);
    }
    return KElement();
}

vElement KElement::GetChildrenByTagName(std::wstring_view name, std::wstring_view nsURI) const
{
    vElement result;
    if (isNull())
        return result;
    const NarrowText narrowName(name);
    const NarrowText narrowURI(nsURI);
    const xml_node root(m_node);
    // The handles are gathered before anything is returned, so the caller can add elements while
    // going through the list without disturbing the walk.
    for (xml_node node = NextInTree(root, root); node; node = NextInTree(node, root))
    {
        if (ElementMatches(node, narrowName.c_str(), narrowURI.c_str()))
            result.push_back(ElementAccess::Make(m_document, node));
    }
    return result;
}

vElement KElement::GetChildrenWithAttribute(std::wstring_view name, std::wstring_view attName,
                                            std::wstring_view nsURI, std::wstring_view attValue, bool direct) const
{
    vElement result;
    for (const KElement& element : direct ? GetChildElementVector(name, nsURI) : GetChildrenByTagName(name, nsURI))
    {
        // The same nsURI is used for the elements and for the attribute. An empty attValue accepts
        // any value, so it cannot be used to look for empty attributes.
        if (element.HasAttribute(attName, nsURI) && (attValue.empty() || element.GetAttribute(attName, nsURI) == attValue))
            result.push_back(element);
    }
    return result;
}

KElement KElement::GetParentNode() const
{
    if (isNull())
        return KElement();
    xml_node parent = xml_node(m_node).parent();
    // The parent of the root element is the document node, which is no element. Returning null
    // there is what ends the loops that climb through GetParentNode.
    return parent.type() == pugi::node_element ? ElementAccess::Make(m_document, parent) : KElement();
}

KElement KElement::GetFirstChildElement() const
{
    if (isNull())
        return KElement();
    return ElementAccess::Make(m_document, xml_node(m_node).find_child([](xml_node child) {
        return child.type() == pugi::node_element;
    }));
}

KElement KElement::GetLastChildElement() const
{
    if (isNull())
        return KElement();
    xml_node node = xml_node(m_node).last_child();
    // Text, comments and other nodes that are not elements are stepped over; running out of
    // siblings leaves an empty node.
    while (node && node.type() != pugi::node_element)
        node = node.previous_sibling();
    return ElementAccess::Make(m_document, node);
}

KElement KElement::GetNextSiblingElement() const
{
    if (isNull())
        return KElement();
    xml_node node = xml_node(m_node).next_sibling();
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return ElementAccess::Make(m_document, node);
}

JDFDoc KElement::GetOwnerDocument() const
{
    return isNull() ? JDFDoc() : JDFDoc(m_document);
}

KElement KElement::AppendElement(std::wstring_view name, std::wstring_view nsURI)
{
    RequireNotNull();
    const NarrowText narrowName(name);
    const NarrowText narrowURI(nsURI);
    xml_node node(m_node);
    xml_node child = node.append_child(ChildName(node, narrowName.c_str(), narrowURI.c_str()).c_str());
    // A namespace that is not the one in scope is declared on the child.
    if (!narrowURI.empty())
    {
        const std::string prefix = PrefixPart(narrowName.c_str());
        // The scope is looked up at the parent, since the new child has no declarations yet. If
        // the prefix already means narrowURI there, nothing is added, which avoids repeating the
        // declaration on each child.
        if (ResolvePrefix(node, prefix) != narrowURI.c_str())
            child.append_attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str()) = narrowURI.c_str();
    }
    return ElementAccess::Make(m_document, child);
}

KElement KElement::GetCreateElement(std::wstring_view name, std::wstring_view nsURI, int index)
{
    RequireNotNull();
    KElement existing = GetElement(name, nsURI, index);
    // If the index is not found, one element is appended, however large the index: with two
    // matches and index 5, the new one is the third.
    return existing.isNull() ? AppendElement(name, nsURI) : existing;
}

KElement KElement::CopyElement(const KElement& source)
{
    return CopyElement(source, KElement());
}

KElement KElement::CopyElement(const KElement& source, const KElement& beforeChild)
{
    RequireNotNull();
    if (source.isNull())
        return KElement();
    xml_node node(m_node);
    xml_node before(beforeChild.m_node);
    // If beforeChild is null or not a direct child of this element, the copy goes to the end. The
    // whole subtree is copied, so later changes to the source do not show in it.
    xml_node copy = (before && before.parent() == node) ? node.insert_copy_before(xml_node(source.m_node), before)
                                                        : node.append_copy(xml_node(source.m_node));
    return ElementAccess::Make(m_document, copy);
}

KElement KElement::MergeElement(const KElement& source, bool deleteSource)
{
    RequireNotNull();
    // Merging an element with itself must stop here: the loop below would keep meeting the
    // children it has just appended and never finish.
    if (source.isNull() || source == *this)
        return *this;
    xml_node node(m_node);
    const xml_node from(source.m_node);
    for (xml_attribute attribute : from.attributes())
    {
        // Attributes are matched by their written names, and the source's value replaces an
        // existing one.
        xml_attribute target = node.attribute(attribute.name());
        if (!target)
            target = node.append_attribute(attribute.name());
        target.set_value(attribute.value());
    }
    for (xml_node child = from.first_child(); child; child = child.next_sibling())
        node.append_copy(child);
    if (deleteSource)
    {
        // DeleteNode clears only the handle it is called on, here a copy of the const source. The
        // caller's own source handle must not be used after a merge with deleteSource.
        KElement doomed = source;
        doomed.DeleteNode();
    }
    return *this;
}

void KElement::RemoveChildren()
{
    RequireNotNull();
    xml_node(m_node).remove_children();
}

void KElement::DeleteNode()
{
    RequireNotNull();
    xml_node node(m_node);
    // This destroys the node with its whole subtree. Only this handle is set to null, so other
    // handles to the node or to anything below it must no longer be used.
    node.parent().remove_child(node);
    m_node = nullptr;
    // The document is released after the removal, because this handle may be the last one keeping
    // it alive.
    m_document.reset();
}

bool KElement::RemoveChild(std::wstring_view name, std::wstring_view nsURI, int index)
{
    KElement child = GetElement(name, nsURI, index);
    if (child.isNull())
        return false;
    child.DeleteNode();
    return true;
}

WString KElement::GetText() const
{
    if (isNull())
        return WString();
    std::string text;
    for (xml_node child = xml_node(m_node).first_child(); child; child = child.next_sibling())
    {
        // Only direct text and CDATA nodes count. Text a, a child element and text c give ac; the
        // child's own text is left out.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    }
    return FromUTF8(text.c_str());
}

void KElement::SetText(const WString& text)
{
    RequireNotNull();
    xml_node node(m_node);
    for (xml_node child = node.first_child(); child;)
    {
        // The sibling has to be fetched before the removal, because a removed node can no longer
        // be asked for its neighbour.
        xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            node.remove_child(child);
        child = next;
    }
    // Child elements stay where they are, and the new text is placed after them.
    node.append_child(pugi::node_pcdata).set_value(ToUTF8(text).c_str());
}

WString KElement::ToString() const
{
    if (isNull())
        return WString();
    pugi::xml_document scratch;
    // The work is done on a copy, so the declarations added below do not end up in the real tree.
    xml_node copy = scratch.append_copy(xml_node(m_node));
    for (xml_node scope = xml_node(m_node).parent(); scope && scope.type() == pugi::node_element;
         scope = scope.parent())
    {
        for (xml_attribute attribute : scope.attributes())
        {
            const char* name = attribute.name();
            const bool declaration = std::strcmp(name, "xmlns") == 0 || std::strncmp(name, "xmlns:", 6) == 0;
            // Declarations from the ancestors are copied so that prefixes still resolve in the
            // text on its own. The walk goes outwards and skips names already present, so the
            // nearest binding is kept, as in ResolvePrefix.
            if (declaration && !copy.attribute(name))
                copy.append_attribute(name) = attribute.value();
        }
    }
    StringWriter out;
    scratch.save(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8);
    std::string& text = out.m_text;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return FromUTF8(text.data(), text.size());
}

void KElement::BindChecked(const KElement& other, std::initializer_list<const wchar_t*> names,
                           const wchar_t* className)
{
    // A null handle is accepted and stays null, and an empty list of names allows any element.
    if (!other.isNull() && names.size() != 0)
    {
        const WString local = other.GetLocalName();
        bool valid = false;
        for (const wchar_t* name : names)
            valid = valid || local == name;
        if (!valid)
            throw JDFException(WString(L"Invalid constructor for ") + className + L": " + other.GetNodeName());
    }
    // The handle is bound only after the check, so a throw leaves it unchanged.
    m_document = other.m_document;
    m_node = other.m_node;
}

void KElement::RequireNotNull() const
{
    if (isNull())
        throw JDFException(L"Attempting operation on a NULL KElement");
}

} // namespace JDF
