/*
 * Reads and changes JDF nodes and finds the resources they use. A node's ResourceLinkPool holds
 * links whose element name is the resource name plus "Link"; a link's rRef names the ID of the
 * resource, which GetTarget looks up. The matching functions build on each other: GetMatchingLinks
 * selects by name and usage, GetMatchingLink picks one by position, and GetMatchingResource
 * follows it to its target. Failed lookups come back as null elements, so calls can be chained and
 * only the last result checked.
 */
#include "jdf/JDFNode.h"

#include "DocumentData.h"

#include <algorithm>
#include <cstring>

namespace JDF
{

namespace
{

// As with the other tables here, the position is the enum value: a new name must go where its enum
// constant stands.
const wchar_t* const kActivationNames[] = {L"Unknown", L"Inactive",     L"Informative", L"Held",
                                           L"TestRun", L"TestRunAndGo", L"Active"};

const wchar_t* const kNodeStatusNames[] = {
    L"Unknown",  L"Waiting",    L"TestRunInProgress", L"Ready",     L"FailedTestRun",
    L"Setup",    L"InProgress", L"Cleanup",           L"Spawned",   L"Suspended",
    L"Stopped",  L"Completed",  L"Aborted",           L"Part",      L"Pool"};

// The order also carries meaning: GetMatchingLinks takes Accepted and everything after it as names
// to compare with a link's process usage, while the entries before it are wildcards.
const wchar_t* const kProcessUsageNames[] = {
    L"Unknown",    L"AnyInput", L"AnyOutput",     L"Any",      L"Accepted",    L"Application",
    L"BackEndSheet", L"BookBlock", L"Case",       L"Cover",    L"Document",    L"FrontEndSheet",
    L"Good",       L"Jacket",   L"Marks",         L"Mother",   L"Plate",       L"Proof",
    L"Rejected",   L"SpineBoard", L"Surface",     L"Waste"};

const wchar_t* const kUsageNames[] = {L"Unknown", L"Input", L"Output"};

// Goes by the local name, so a node written with a namespace prefix is recognised too.
bool IsJDFElement(const KElement& element)
{
    return element.GetLocalName() == L"JDF";
}

// Whether the element's name is the local name, with or without a prefix.
bool HasLocalName(const pugi::xml_node& node, const char* localName)
{
    if (node.type() != pugi::node_element)
        return false;
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}

} // namespace

const JDFElement::EnumNames& JDFElement::NodeStatusNames()
{
    // Built once, at the first call, and kept for the life of the process, so the returned
    // reference stays valid.
    static const EnumNames names = Names(kNodeStatusNames);
    return names;
}

// Resource links

JDFResourceLink::EnumUsage JDFResourceLink::GetUsage() const
{
    return static_cast<EnumUsage>(GetEnumAttribute(L"Usage", Names(kUsageNames)));
}

void JDFResourceLink::SetUsage(EnumUsage usage)
{
    SetEnumAttribute(L"Usage", usage, Names(kUsageNames));
}

WString JDFResourceLink::GetLinkedName() const
{
    WString name = GetNodeName();
    const size_t suffix = name.size() >= 4 ? name.size() - 4 : 0;
    // "ComponentLink" has 13 characters, so the suffix starts at 9 and "Component" remains. A name
    // without the suffix is returned whole.
    if (name.size() >= 4 && name.compare(suffix, 4, L"Link") == 0)
        name.erase(suffix);
    return name;
}

JDFResource JDFResourceLink::GetTarget() const
{
    const WString ref = GetrRef();
    // An empty reference must stop here: pugixml gives an empty value for a missing ID attribute,
    // so the search below would match the first element without an ID.
    if (isNull() || ref.empty())
        return JDFResource();
    const std::string id = ToUTF8(ref);
    const auto hasID = [&id](pugi::xml_node node) {
        return node.type() == pugi::node_element && id == node.attribute("ID").value();
    };
    // A link's resource lies in the ResourcePool of its node or of a node
    // above it: those are searched first, the whole document only after.
    const pugi::xml_node link = ElementAccess::Node(*this);
    pugi::xml_node target;
    // Goes from the link outwards, so if an ID occurs twice, the resource in the nearest node wins
    // over one further up.
    for (pugi::xml_node node = link.parent(); node && !target; node = node.parent())
    {
        if (!HasLocalName(node, "JDF"))
            continue;
        // Only direct children of a pool are compared here; a resource nested deeper is left to
        // the search of the whole document.
        for (pugi::xml_node pool = node.first_child(); pool && !target; pool = pool.next_sibling())
            if (HasLocalName(pool, "ResourcePool"))
                target = pool.find_child(hasID);
    }
    // This walks the whole tree in document order, which is slow for a large ticket with many
    // links.
    if (!target)
        target = link.root().find_node(hasID);
    return JDFResource(ElementAccess::Make(ElementAccess::Document(*this), target));
}

JDFResource JDFResourceLink::GetTargetOfKind(const WString& kind) const
{
    const JDFResource target = GetTarget();
    // A target of another kind counts as not found, so callers need only the null check.
    return !target.isNull() && target.GetLocalName() == kind ? target : JDFResource();
}

// Node attributes

std::vector<WString> JDFNode::GetTypes() const
{
    return GetListAttribute(L"Types");
}

void JDFNode::SetTypes(const std::vector<WString>& types)
{
    SetListAttribute(L"Types", types);
}

JDFNode::EnumActivation JDFNode::GetActivation() const
{
    // A node without the attribute counts as Active; one with an unknown name gives the value at
    // position 0.
    return static_cast<EnumActivation>(GetEnumAttribute(L"Activation", Names(kActivationNames), Activation_Active));
}

void JDFNode::SetActivation(EnumActivation activation)
{
    SetEnumAttribute(L"Activation", activation, Names(kActivationNames));
}

JDFElement::EnumStatus JDFNode::GetStatus() const
{
    return static_cast<EnumStatus>(GetEnumAttribute(L"Status", NodeStatusNames()));
}

void JDFNode::SetStatus(EnumStatus status)
{
    SetEnumAttribute(L"Status", status, NodeStatusNames());
}

WString JDFNode::GetJobID(bool inherit) const
{
    return inherit ? GetInheritedAttribute(L"JobID") : GetAttribute(L"JobID");
}

WString JDFNode::GetJobPartID(bool inherit) const
{
    return inherit ? GetInheritedAttribute(L"JobPartID") : GetAttribute(L"JobPartID");
}

// Node searches

vJDFNode JDFNode::GetvJDFNode(const WString& type, EnumActivation activation, bool direct) const
{
    vJDFNode result;
    if (isNull())
        return result;
    // An empty type and Activation_Unknown accept every node. Each node is judged by its own
    // attribute, so one without Activation matches a search for Active even below an inactive
    // node.
    auto matches = [&type, activation](const JDFNode& node) {
        return (type.empty() || node.GetType() == type)
               && (activation == Activation_Unknown || node.GetActivation() == activation);
    };
    // The node itself takes part in the search and comes first in the result if it matches.
    if (matches(*this))
        result.push_back(*this);
    const vElement below = direct ? GetChildElementVector(L"JDF") : GetChildrenByTagName(L"JDF");
    for (const KElement& element : below)
    {
        JDFNode node(element);
        if (matches(node))
            result.push_back(node);
    }
    return result;
}

JDFNode JDFNode::GetParentJDF() const
{
    // Starts at the parent, so a node is never its own parent, and passes over elements in between
    // that are not JDF nodes.
    for (KElement element = GetParentNode(); !element.isNull(); element = element.GetParentNode())
    {
        if (IsJDFElement(element))
            return JDFNode(element);
    }
    return JDFNode();
}

JDFResourceLinkPool JDFNode::GetResourceLinkPool() const
{
    return GetElement(L"ResourceLinkPool");
}

JDFResource JDFNode::GetLinkedResource(const WString& resourceName) const
{
    // Goes through the link and so finds a resource that lies in the pool of another node, unlike
    // GetPoolResource, which looks only in this node's own pool.
    return JDFResourceLink(GetResourceLinkPool().GetElement(resourceName + L"Link")).GetTarget();
}

JDFResource JDFNode::GetPoolResource(const WString& resourceName) const
{
    return GetElement(L"ResourcePool").GetElement(resourceName);
}

JDFResourceLinkPool JDFNode::GetCreateResourceLinkPool()
{
    return GetCreateElement(L"ResourceLinkPool");
}

std::vector<JDFResourceLink> JDFNode::GetMatchingLinks(const WString& resourceName, EnumProcessUsage usage) const
{
    const vElement links = GetResourceLinkPool().GetChildElementVector(resourceName + L"Link");
    std::vector<JDFResourceLink> matching;
    // Each call goes through all links once and appends the accepted ones in document order, so
    // the order of calls decides the order of the result.
    auto collect = [&links, &matching](auto accepts) {
        for (const KElement& element : links)
        {
            JDFResourceLink link(element);
            if (accepts(link))
                matching.push_back(link);
        }
    };
    auto hasUsage = [](JDFResourceLink::EnumUsage wanted) {
        return [wanted](const JDFResourceLink& link) { return link.GetUsage() == wanted; };
    };
    // The wildcards go by the Usage attribute alone; the process usage of a link does not matter
    // to them.
    if (usage == ProcessUsage_AnyInput)
        collect(hasUsage(JDFResourceLink::Usage_Input));
    else if (usage == ProcessUsage_AnyOutput)
        collect(hasUsage(JDFResourceLink::Usage_Output));
    else if (usage >= ProcessUsage_Accepted)
    {
        const WString name = EnumName(usage, Names(kProcessUsageNames));
        // A usage past the end of the table has an empty name; without the check it would match
        // links that have no process usage.
        collect([&name](const JDFResourceLink& link) { return !name.empty() && link.GetProcessUsage() == name; });
    }
    else
    {
        // Inputs come before outputs whatever their order in the pool. For links in the order
        // Output, Input, Input, positions 0 and 1 are the inputs and 2 is the output. Links with
        // neither usage are left out.
        collect(hasUsage(JDFResourceLink::Usage_Input));
        collect(hasUsage(JDFResourceLink::Usage_Output));
    }
    return matching;
}

JDFResourceLink JDFNode::GetMatchingLink(const WString& resourceName, EnumProcessUsage usage, int position) const
{
    if (position < 0)
        return JDFResourceLink();
    const std::vector<JDFResourceLink> matching = GetMatchingLinks(resourceName, usage);
    // A position past the last match gives a null link, so callers can count up from 0 until they
    // get one.
    return position < static_cast<int>(matching.size()) ? matching[position] : JDFResourceLink();
}

int JDFNode::NumMatchingLinks(const WString& resourceName, bool follow, EnumProcessUsage usage) const
{
    const std::vector<JDFResourceLink> matching = GetMatchingLinks(resourceName, usage);
    if (!follow)
        return static_cast<int>(matching.size());
    // With follow set, links whose resource cannot be found are not counted, so the number can be
    // smaller than the range of positions GetMatchingLink accepts.
    return static_cast<int>(std::count_if(matching.begin(), matching.end(),
                                          [](const JDFResourceLink& link) { return !link.GetTarget().isNull(); }));
}

WString JDFNode::ProcessUsageName(EnumProcessUsage usage)
{
    return EnumName(usage, Names(kProcessUsageNames));
}

JDFResource JDFNode::GetMatchingResource(const WString& resourceName, EnumProcessUsage usage,
                                         const mAttribute*, int position) const
{
    // Without a matching link, GetTarget is called on a null link and returns a null resource.
    return GetMatchingLink(resourceName, usage, position).GetTarget();
}

} // namespace JDF
