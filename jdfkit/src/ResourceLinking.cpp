/*
 * Creates resources and the links and references that point to them by ID. A link is named after
 * its resource plus "Link", a reference plus "Ref", and both carry the resource's ID in rRef.
 * AppendMatchingResource builds a resource in a pool, then goes through LinkMatchingResource,
 * LinkResource and the link pool to AppendResourceLink, which writes the link. Linking or
 * referencing can change the resource, since one without an ID is given one on the way.
 */
#include "jdf/JDFNode.h"

#include "ElementIDs.h"
#include "ResourceLinks.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFIntegerList.h"
#include "jdf/JDFResourceKinds.h"

namespace JDF
{

namespace
{
const wchar_t* const CLASS_NAMES[] = {L"Unknown",   L"Consumable", L"Handling",    L"Implementation",
                                      L"Intent",    L"Parameter",  L"PlaceHolder", L"Quantity"};

// One row of the table below; ClassOf compares the name exactly, including case.
struct SResourceClass
{
    const wchar_t* name;
    JDFResource::EnumClass resourceClass;
};
// Resources whose class is not Parameter; every "...Intent" is an Intent.
const SResourceClass RESOURCE_CLASSES[] = {
    {L"Component", JDFResource::Class_Quantity},   {L"Media", JDFResource::Class_Consumable},
    {L"Ink", JDFResource::Class_Consumable},       {L"Glue", JDFResource::Class_Consumable},
    {L"ExposedMedia", JDFResource::Class_Handling}, {L"Pallet", JDFResource::Class_Handling},
    {L"Device", JDFResource::Class_Implementation}, {L"Employee", JDFResource::Class_Implementation},
    {L"Tool", JDFResource::Class_Implementation},
};

JDFResource::EnumClass ClassOf(const WString& name)
{
    const WString intent = L"Intent";
    // The name must be longer than the suffix: "LayoutIntent" is compared from position 6 and is
    // an Intent, while plain "Intent" falls through to Parameter.
    if (name.size() > intent.size() && name.compare(name.size() - intent.size(), intent.size(), intent) == 0)
        return JDFResource::Class_Intent;
    for (const SResourceClass& entry : RESOURCE_CLASSES)
        if (name == entry.name)
            return entry.resourceClass;
    return JDFResource::Class_Parameter;
}

// Outputs among the named process usages; the others are inputs.
bool IsOutputUsage(JDFNode::EnumProcessUsage usage)
{
    // A new output usage has to be added here, or LinkMatchingResource will link it as an input.
    switch (usage)
    {
    case JDFNode::ProcessUsage_AnyOutput:
    case JDFNode::ProcessUsage_Accepted:
    case JDFNode::ProcessUsage_Good:
    case JDFNode::ProcessUsage_Rejected:
    case JDFNode::ProcessUsage_Waste:
        return true;
    default:
        return false;
    }
}

// The resource's ID, giving it a new one when it has none.
WString RequireID(JDFResource resource)
{
    // Taking the resource by value lets callers that hold a const reference use this function
    // although it may set an ID.
    if (!resource.HasAttribute(L"ID"))
        resource.SetID(NewElementID(L"r"));
    return resource.GetID();
}
} // namespace

// Resources

JDFResource::EnumClass JDFResource::GetClass() const
{
    return static_cast<EnumClass>(GetEnumAttribute(L"Class", Names(CLASS_NAMES)));
}

void JDFResource::SetClass(EnumClass resourceClass)
{
    SetEnumAttribute(L"Class", resourceClass, Names(CLASS_NAMES));
}

std::vector<KElement> JDFResource::GetLinks(const WString& linkName) const
{
    std::vector<KElement> links;
    // Without an ID no rRef can point here, so there is nothing to search for.
    if (isNull() || !HasAttribute(L"ID"))
        return links;
    const WString id = GetID();
    const bool anyName = linkName.empty() || linkName == L"*";
    const WString suffix = L"Link";
    // Searches from the document root because links to one resource can stand in different nodes.
    for (const KElement& element : GetOwnerDocument().GetRoot().GetChildrenWithAttribute({}, L"rRef", {}, id, false))
    {
        const WString name = element.GetNodeName();
        // References carry an rRef too, so the name decides: "MediaLink" passes and "MediaRef"
        // does not.
        const bool isLink = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (isLink && (anyName || name == linkName))
            links.push_back(element);
    }
    return links;
}

JDFRefElement JDFResource::RefElement(const JDFResource& target)
{
    RequireNotNull();
    if (target.isNull())
        throw JDFException(L"Attempting to reference a NULL resource");
    const WString id = RequireID(target);
    // A target named "Media" gives a "MediaRef" element.
    JDFRefElement reference(AppendElement(target.GetNodeName() + L"Ref"));
    reference.SetAttribute(L"rRef", id);
    return reference;
}

// Links

JDFIntegerList JDFResourceLink::GetCombinedProcessIndex() const
{
    return JDFIntegerList(GetAttribute(L"CombinedProcessIndex"));
}

void JDFResourceLink::SetCombinedProcessIndex(const JDFIntegerList& indexes)
{
    SetAttribute(L"CombinedProcessIndex", indexes.GetString());
}

JDFAmountPool JDFResourceLink::GetAmountPool() const
{
    return JDFAmountPool(GetElement(L"AmountPool"));
}

JDFAmountPool JDFResourceLink::AppendAmountPool()
{
    return JDFAmountPool(AppendElement(L"AmountPool"));
}

JDFResourceLink AppendResourceLink(KElement parent, const JDFResource& resource, bool input)
{
    // Checked here as well as in the pool's AppendResource, because this function can also be
    // called directly through its header.
    if (resource.isNull())
        throw JDFException(L"Attempting to link a NULL resource");
    const WString id = RequireID(resource);
    JDFResourceLink link(parent.AppendElement(resource.GetNodeName() + L"Link"));
    link.SetAttribute(L"rRef", id);
    link.SetUsage(input ? JDFResourceLink::Usage_Input : JDFResourceLink::Usage_Output);
    return link;
}

JDFResourceLink JDFResourceLinkPool::AppendResource(const JDFResource& resource, bool input, bool force)
{
    RequireNotNull();
    if (resource.isNull())
        throw JDFException(L"Attempting to link a NULL resource");
    // Unless forced, a link with the same ID and the same direction is returned instead of a
    // second one. Linking one resource first as input and then as output still gives two links.
    if (!force)
    {
        const WString id = RequireID(resource);
        const JDFResourceLink::EnumUsage usage = input ? JDFResourceLink::Usage_Input : JDFResourceLink::Usage_Output;
        for (const KElement& existing : GetChildElementVector(resource.GetNodeName() + L"Link"))
        {
            const JDFResourceLink link(existing);
            if (link.GetrRef() == id && link.GetUsage() == usage)
                return link;
        }
    }
    return AppendResourceLink(*this, resource, input);
}

// Nodes

JDFResource JDFNode::AppendMatchingResource(const WString& name, EnumProcessUsage usage, const JDFNode& resourceRoot)
{
    RequireNotNull();
    // resourceRoot only chooses whose ResourcePool holds the resource; the link always goes into
    // this node's own pool.
    JDFNode owner = resourceRoot.isNull() ? *this : resourceRoot;
    JDFResource resource(owner.GetCreateElement(L"ResourcePool").AppendElement(name));
    resource.SetID(NewElementID(L"r"));
    // The local name is used so that a namespace prefix does not hide the class.
    resource.SetClass(ClassOf(resource.GetLocalName()));
    resource.SetResStatus(JDFResource::Status_Unavailable);
    LinkMatchingResource(resource, usage);
    return resource;
}

JDFResourceLink JDFNode::LinkResource(const JDFResource& resource, bool input, bool force)
{
    RequireNotNull();
    if (resource.isNull())
        throw JDFException(L"Attempting to link a NULL resource");
    return GetCreateResourceLinkPool().AppendResource(resource, input, force);
}

JDFResourceLink JDFNode::LinkMatchingResource(const JDFResource& resource, EnumProcessUsage usage)
{
    // Forced, because the search for an existing link does not compare ProcessUsage: two usages of
    // one resource in the same direction would otherwise share a link, and the second would
    // overwrite the first.
    JDFResourceLink link = LinkResource(resource, !IsOutputUsage(usage), true);
    // Relies on the order of the enum: usages before Accepted set only the direction and leave no
    // ProcessUsage attribute.
    if (usage >= ProcessUsage_Accepted)
        link.SetAttribute(L"ProcessUsage", ProcessUsageName(usage));
    return link;
}

} // namespace JDF
