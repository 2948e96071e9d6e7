/*
 * Converts a ticket's process group in place. Process seats the member node, lets
 * NeedsProcessConversion judge the ticket, then re-seats the member to the group that
 * FindMISDPNode returns and hands over to ConvertGroup. The helpers that ConvertGroup calls read
 * the group through that member, so it must be the group before they run. Resources, media and
 * component come first, and the group's Types go last.
 */
#include "ProcessGroupConverter.h"

#include "JDFUtils.h"
#include "NodeDefaults.h"

#include "jdf/JDFAudit.h"
#include "jdf/JDFIntegerList.h"
#include "jdf/JDFResourceKinds.h"

#include <string>
#include <vector>

using JDF::JDFNode;
using JDF::JDFResource;
using JDF::JDFResourceLink;

namespace
{
// The CombinedProcessIndex values below are zero-based positions in this list, so reordering or
// inserting a type means renumbering them: 4 is DigitalPrinting, and "0 1" is LayoutPreparation
// plus Imposition.
const wchar_t* const COMBINED_TYPES[] = {L"LayoutPreparation", L"Imposition", L"Interpreting", L"Rendering",
                                         L"DigitalPrinting"};

// The Combined node's process resources, in the order they are linked.
struct SProcessResource
{
    const wchar_t* name;
    const wchar_t* combinedProcessIndex;
    // Applies only when the group lacks the resource; one that the group has is looked up with
    // ProcessUsage_Any.
    JDFNode::EnumProcessUsage usageWhenNew;
};
const SProcessResource PROCESS_RESOURCES[] = {
    {L"RunList", L"0 1", JDFNode::ProcessUsage_Document},
    {L"LayoutPreparationParams", L"0", JDFNode::ProcessUsage_AnyInput},
    {L"ColorantControl", L"2", JDFNode::ProcessUsage_AnyInput},
    {L"RenderingParams", L"3", JDFNode::ProcessUsage_AnyInput},
    {L"DigitalPrintingParams", L"4", JDFNode::ProcessUsage_AnyInput},
};

void MakeReadyAndActive(JDFNode& node)
{
    node.SetStatus(JDF::JDFElement::Status_Ready);
    node.SetActivation(JDFNode::Activation_Active);
}
} // namespace

int CProcessGroupConverter::Process(std::wstring queueEntryId, JDFNode& node, int /*index*/)
{
    m_queueEntryId = queueEntryId;
    m_node = node;
    if (m_node.isNull())
        return -1;
    try
    {
        const int need = NeedsProcessConversion();
        // Results 0 and 2 pass here too, but without a group the search below fails and the caller
        // gets -1.
        if (need < 0)
            return need;

        CJDFUtils utils;
        utils.InitFromNode(m_node);
        JDFNode group;
        if (utils.FindMISDPNode(group) != 0)
            return -1;
        m_node = group;
        ConvertGroup();
        // Assigned only after ConvertGroup has returned, so an exception leaves the caller's
        // handle where it was.
        node = m_node;
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}

void CProcessGroupConverter::ConvertGroup()
{
    const std::vector<JDF::WString> types(std::begin(COMBINED_TYPES), std::end(COMBINED_TYPES));
    JDFNode combined = m_node.AddCombined(types);
    combined.SetTypes(types);
    MakeReadyAndActive(combined);

    JDFResource digitalPrintingParams = LinkProcessResources(combined);
    LinkMedia(combined, digitalPrintingParams);
    LinkComponent(combined);
    AddAgentCreatedAudit(combined, L"DP Process Node From Process Group Resources");
    // Needs the RunList linked already, since the default name can come from its file name.
    SetDefaultDPValues(combined);
    // Asks the group for its types, so it has to run before Types is removed.
    AddResourceDefinition();
    m_node.RemoveAttribute(L"Types");
}

JDFResource CProcessGroupConverter::LinkProcessResources(JDFNode& combined)
{
    JDFResource digitalPrintingParams;
    for (const SProcessResource& wanted : PROCESS_RESOURCES)
    {
        JDFResource resource = m_node.GetMatchingResource(wanted.name, JDFNode::ProcessUsage_Any);
        if (!resource.isNull())
        {
            combined.LinkResource(resource, true, false);
        }
        else
        {
            resource = combined.AppendMatchingResource(wanted.name, wanted.usageWhenNew, JDFNode::DefJDFNode);
            resource.SetResStatus(JDFResource::Status_Available);
        }
        // Set for found and created resources alike: it ties the link to its steps of the Combined
        // node, for example 3 for RenderingParams, the Rendering step.
        combined.GetMatchingLink(wanted.name, JDFNode::ProcessUsage_Any, 0)
            .SetCombinedProcessIndex(JDF::JDFIntegerList(wanted.combinedProcessIndex));
        if (resource.GetLocalName() == L"DigitalPrintingParams")
            digitalPrintingParams = resource;
    }
    return digitalPrintingParams;
}

void CProcessGroupConverter::LinkMedia(JDFNode& combined, JDFResource& digitalPrintingParams)
{
    JDF::JDFDigitalPrintingParams params(digitalPrintingParams);
    for (int i = 0;; ++i)
    {
        const JDFResource media = m_node.GetMatchingResource(L"Media", JDFNode::ProcessUsage_AnyInput, nullptr, i);
        if (media.isNull())
            break;
        // Only params without media get a reference, so the first Media wins and one already
        // referenced is kept.
        if (params.GetMedia().isNull())
            params.RefMedia(JDF::JDFMedia(media));
        JDFResourceLink link = combined.LinkResource(media, true, false);
        // The same index selects the link and the resource, so both lookups must use the same name
        // and usage to stay paired.
        const JDFResourceLink groupLink = m_node.GetMatchingLink(L"Media", JDFNode::ProcessUsage_AnyInput, i);
        if (groupLink.HasAttribute(L"Amount"))
            link.SetAmount(groupLink.GetAmount());
    }
}

void CProcessGroupConverter::LinkComponent(JDFNode& combined)
{
    const JDFResource component = m_node.GetMatchingResource(L"Component", JDFNode::ProcessUsage_AnyOutput);
    if (component.isNull())
    {
        JDF::JDFComponent created(
            combined.AppendMatchingResource(L"Component", JDFNode::ProcessUsage_AnyOutput, JDFNode::DefJDFNode));
        // A Component needs a type to be valid JDF; the printed output is sheets.
        created.SetComponentType(JDF::JDFComponent::ComponentType_Sheet);
        combined.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0).SetAmount(1);
        return;
    }
    JDFResourceLink link = combined.LinkResource(component, true, false);
    // Linked with the same arguments as the inputs, so the usage has to be turned to Output here.
    link.SetUsage(JDFResourceLink::Usage_Output);
    link.SetAmount(GroupComponentAmount());
}

// Takes the link's own Amount first, as it stands, then the sum of its part amounts, and 1 when
// that sum is zero or there is no pool. Parts of 3, 4 and one without Amount give 7.
double CProcessGroupConverter::GroupComponentAmount() const
{
    const JDFResourceLink groupLink = m_node.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0);
    if (groupLink.HasAttribute(L"Amount"))
        return groupLink.GetAmount();
    const JDF::JDFAmountPool pool = groupLink.GetAmountPool();
    if (pool.isNull())
        return 1;
    double sum = 0;
    for (const JDF::JDFPartAmount& partAmount : pool.GetPartAmountVector())
        if (partAmount.HasAttribute(L"Amount"))
            sum += partAmount.GetAmount();
    return sum == 0 ? 1 : sum;
}

void CProcessGroupConverter::AddResourceDefinition()
{
    CJDFUtils utils;
    utils.InitFromNode(m_node);
    if (!utils.IncludesType("ResourceDefinition"))
        return;
    JDFNode definition = m_node.AddProcess(L"ResourceDefinition");
    MakeReadyAndActive(definition);
    AddAgentCreatedAudit(definition, L"Resource Definition Node From Process Group");
}

// Looks for a DigitalPrinting node, then a group, then a Product, and the first kind found
// decides: an inactive DigitalPrinting node gives -2 without a look at the group. An active one
// may get a name written into the ticket.
int CProcessGroupConverter::NeedsProcessConversion()
{
    try
    {
        CJDFUtils utils;
        utils.InitFromNode(m_node);
        JDFNode found;
        if (utils.FindDPNode(found) == 0)
        {
            if (found.GetActivation(true) != JDFNode::Activation_Active)
                return -2;
            SetDefaultDPValues(found);
            return 0;
        }
        if (utils.FindMISDPNode(found) == 0)
            return found.GetActivation(true) == JDFNode::Activation_Active ? 1 : -2;
        if (utils.FindProductNode(found) == 0)
            return found.GetActivation(true) == JDFNode::Activation_Active ? 2 : -2;
        return -2;
    }
    catch (const JDF::Exception&)
    {
        return -1;
    }
}

// The node is a handle, so passing it by value still changes the caller's ticket.
int CProcessGroupConverter::SetDefaultDPValues(JDFNode node)
{
    if (node.isNull())
        return -1;
    SetDefaultDescriptiveName(node);
    return 0;
}
