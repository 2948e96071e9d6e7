/*
 * Turns a JDF product intent ticket into a combined digital printing process node. Process stores
 * the ticket in m_node, has NeedsProcessConversion check for a usable active node, then points
 * m_node at the product node and picks a conversion from its ArtDeliveryIntent links and Product
 * nodes. The art delivery and minimal paths add the combined node first and then attach resources,
 * whose links carry the positions of the processes that use them. m_types holds the type list of
 * the node being built, so it must be set before a finishing process is added.
 */
#include "IntentConverter.h"

#include "JDFUtils.h"
#include "Logger.h"
#include "NodeDefaults.h"

#include "jdf/JDFAudit.h"
#include "jdf/JDFIntegerList.h"

#include <sstream>


using JDF::JDFNode;
using JDF::JDFResource;
using JDF::JDFResourceLink;

namespace
{
// The word order fixes the CombinedProcessIndex values used below: LayoutPreparation is 0,
// Imposition 1, Interpreting 2, Rendering 3 and DigitalPrinting 4. Inserting or moving a word
// means changing the index strings passed along with the resources.
const wchar_t* const COMBINED_TYPES = L"LayoutPreparation Imposition Interpreting Rendering DigitalPrinting";


bool IsActive(const JDFNode& node) { return node.GetActivation(true) == JDFNode::Activation_Active; }
} // namespace

CIntentConverter::CIntentConverter() : m_logger(Logger::Initialise()) {}

// Stream extraction splits on any run of whitespace, so repeated spaces yield no empty types and
// an empty text yields an empty list.
std::vector<JDF::WString> CIntentConverter::SplitTypes(const std::wstring& text)
{
    std::vector<JDF::WString> types;
    std::wistringstream words(text);
    for (std::wstring word; words >> word;)
        types.push_back(word);
    return types;
}

int CIntentConverter::Process(std::wstring queueEntryId, JDFNode& node, int /*index*/)
{
    m_queueEntryId = queueEntryId;
    m_node = node;
    m_logger->Log(5, L"%s %s", L" Inside CIntentConverter::Process()", m_queueEntryId);
    if (m_node.isNull())
    {
        m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - JDFNode is NULL");
        return -1;
    }
    try
    {
        // Only the sign matters here: 0, 1 and 2 all go on to the product node search, while -1
        // and -2 end the step with that code.
        const int need = NeedsProcessConversion();
        if (need < 0)
        {
            m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - NeedsProcessConversion - failed");
            return need;
        }
        CJDFUtils utils;
        utils.InitFromNode(node);
        JDFNode product;
        if (utils.FindProductNode(product) != 0)
        {
            m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - FindProductNode - failed");
            return -1;
        }
        m_node = product;

        // Both counts decide the style. One link with one product takes the art delivery path, and
        // no link with three products goes to ConvertBrackmereStyle. Mixed cases, such as one link
        // with three products or no link with one product, fall through to the minimal node.
        const int artDeliveryLinks =
            m_node.NumMatchingLinks(L"ArtDeliveryIntent", true, JDFNode::ProcessUsage_Any);
        const size_t products = m_node.GetvJDFNode(L"Product", JDFNode::Activation_Unknown, false).size();
        if (artDeliveryLinks > 0 && products <= 1)
        {
            m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - Chedk for ArtDelivery Intent");
            return ConvertArtDeliveryStyle(node);
        }
        if (artDeliveryLinks == 0 && products >= 2)
        {
            m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - Check for Brackmere Style Product Intent");
            return ConvertBrackmereStyle(node);
        }
        m_logger->Log(5, L"%s",
                      L" Inside CIntentConverter::Process() - unrecognized Intent Ticket - build a minimal null DP node");
        return BuildMinimalNode();
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L" Inside CIntentConverter::Process():catch - ", exception.getMessage());
        return -1;
    }
}

// Links the run list that the ArtDelivery already holds as document input instead of creating one,
// then fills in sides, colour model and binding from whichever intents the product has. An absent
// intent just leaves its settings unwritten, but without a run list the result is -2.
int CIntentConverter::ConvertArtDeliveryStyle(JDFNode& node)
{
    // The audit is written before the types, and a missing intent shows
    // only once the node exists.
    JDFNode combined = m_node.AddCombined(SplitTypes(COMBINED_TYPES));
    combined.init(true, JDFNode::DefJDFNode);
    AddCreatedAudit(combined, L"");
    // Restarts the list so that types added by AddFinishingProcess in an earlier conversion do not
    // carry over.
    m_types = COMBINED_TYPES;
    combined.SetTypes(SplitTypes(m_types));
    combined.SetStatus(JDF::JDFElement::Status_Ready);
    combined.SetActivation(JDFNode::Activation_Active);

    static const SArtDeliveryTexts missing = {L" Inside CIntentConverter::Process() - No ArtDelivery Intent Found",
                                              L" Inside CIntentConverter::Process() - No ArtDelivery element Found",
                                              L" Inside CIntentConverter::Process() - No RunList element Found"};
    const JDF::JDFRunList runList = ArtDeliveryRunList(m_node, missing);
    if (runList.isNull())
        return -2;
    // Positions 0 and 1 make the run list an input of both LayoutPreparation and Imposition.
    combined.LinkMatchingResource(runList, JDFNode::ProcessUsage_Document)
        .SetCombinedProcessIndex(JDF::JDFIntegerList(L"0 1"));

    const JDF::JDFLayoutPreparationParams layout =
        AppendProcessResource(combined, L"LayoutPreparationParams", JDFNode::ProcessUsage_AnyInput, L"0");
    const JDF::JDFLayoutIntent layoutIntent = ProductIntent(L"LayoutIntent");
    if (!layoutIntent.isNull())
        ApplySides(layoutIntent, layout);
    const JDF::JDFColorantControl colorant =
        AppendProcessResource(combined, L"ColorantControl", JDFNode::ProcessUsage_AnyInput, L"2");
    const JDF::JDFColorIntent colorIntent = ProductIntent(L"ColorIntent");
    if (!colorIntent.isNull())
        ApplyColorStandard(colorIntent, colorant);
    AppendProcessResource(combined, L"RenderingParams", JDFNode::ProcessUsage_AnyInput, L"3");
    LinkProductComponent(combined, true);
    AppendProcessResource(combined, L"DigitalPrintingParams", JDFNode::ProcessUsage_AnyInput, L"4");
    AppendProcessResource(combined, L"Media", JDFNode::ProcessUsage_AnyInput, L"4");
    // Binding comes last because its processes are appended after DigitalPrinting, so the indexes
    // 0 to 4 set above stay valid.
    const JDF::JDFBindingIntent bindingIntent = ProductIntent(L"BindingIntent");
    if (!bindingIntent.isNull())
        ApplyArtDeliveryBinding(combined, bindingIntent);
    // The caller's ticket node is replaced by the product node on this success path alone.
    node = m_node;
    return 0;
}

// Fallback for tickets of neither style: the node gets newly appended base resources and default
// values, and no intent is read. A failure to set the defaults is only logged.
int CIntentConverter::BuildMinimalNode()
{
    JDFNode combined = AddCombinedNode();
    AppendBaseProcessResources(combined);
    LinkProductComponent(combined, false);
    AddCreatedAudit(combined, L"Added Minimal DP Process Node From Product Intent Resources");
    if (SetDefaultDPValues(combined) != 0)
        m_logger->Log(5, L"%s", L" Inside CIntentConverter::Process() - SetDefaultDPValues(DPCNode) - failed");
    return -1;
}

JDFNode CIntentConverter::AddCombinedNode()
{
    m_types = COMBINED_TYPES;
    JDFNode combined = m_node.AddCombined(SplitTypes(m_types));
    combined.SetTypes(SplitTypes(m_types));
    combined.SetStatus(JDF::JDFElement::Status_Ready);
    combined.SetActivation(JDFNode::Activation_Active);
    return combined;
}

// Appends a resource and marks it Available. With a combinedIndex it then fetches the first link
// matching the name and stores the index there, so the node should hold one link per resource
// name; null skips the link step.
JDFResource CIntentConverter::AppendProcessResource(JDFNode& combined, const wchar_t* name,
                                                    JDFNode::EnumProcessUsage usage, const wchar_t* combinedIndex)
{
    JDFResource resource = combined.AppendMatchingResource(name, usage, JDFNode::DefJDFNode);
    resource.SetResStatus(JDFResource::Status_Available);
    if (combinedIndex)
        combined.GetMatchingLink(name, JDFNode::ProcessUsage_Any, 0)
            .SetCombinedProcessIndex(JDF::JDFIntegerList(combinedIndex));
    return resource;
}

void CIntentConverter::AppendBaseProcessResources(JDFNode& combined)
{
    AppendProcessResource(combined, L"RunList", JDFNode::ProcessUsage_Document, L"0 1");
    AppendProcessResource(combined, L"LayoutPreparationParams", JDFNode::ProcessUsage_AnyInput, L"0");
    AppendProcessResource(combined, L"ColorantControl", JDFNode::ProcessUsage_AnyInput, L"2");
    AppendProcessResource(combined, L"RenderingParams", JDFNode::ProcessUsage_AnyInput, L"3");
    AppendProcessResource(combined, L"DigitalPrintingParams", JDFNode::ProcessUsage_AnyInput, L"4");
}

// Makes the product's output component the output of the process node too, and does nothing when
// the product has none. The two modes treat the amount differently: as text, an Amount of "0" is
// copied unchanged and only an empty one becomes 1; as a number, 0 or less becomes 1.
void CIntentConverter::LinkProductComponent(JDFNode& combined, bool amountAsText)
{
    const JDFResource component = m_node.GetMatchingResource(L"Component", JDFNode::ProcessUsage_AnyOutput);
    if (component.isNull())
        return;
    const JDFResourceLink productLink = m_node.GetMatchingLink(L"Component", JDFNode::ProcessUsage_AnyOutput, 0);
    JDFResourceLink link = combined.LinkResource(component, true, false);
    link.SetUsage(JDFResourceLink::Usage_Output);
    if (amountAsText)
    {
        const JDF::WString amount = productLink.GetAttribute(L"Amount");
        if (!amount.empty())
            link.SetAttribute(L"Amount", amount);
        else
            link.SetAmount(1.0);
        return;
    }
    const double amount = productLink.GetAmount();
    link.SetAmount(amount > 0 ? amount : 1.0);
}

void CIntentConverter::AddCreatedAudit(JDFNode& combined, const wchar_t* author)
{
    AddAgentCreatedAudit(combined, author);
}

JDFResource CIntentConverter::ProductIntent(const wchar_t* name) const
{
    return FirstResource(m_node, name);
}

// Follows intent, first ArtDelivery and run list in turn. At the first one missing it logs the
// matching text and returns a null run list, which the caller has to test for.
JDF::JDFRunList CIntentConverter::ArtDeliveryRunList(const JDFNode& product, const SArtDeliveryTexts& missing)
{
    const JDF::JDFArtDeliveryIntent intent = FirstResource(product, L"ArtDeliveryIntent");
    if (intent.isNull())
    {
        m_logger->Log(5, L"%s", missing.intent);
        return JDF::JDFRunList();
    }
    const JDF::JDFArtDelivery artDelivery = intent.GetArtDelivery(0);
    if (artDelivery.isNull())
    {
        m_logger->Log(5, L"%s", missing.element);
        return JDF::JDFRunList();
    }
    const JDF::JDFRunList runList = artDelivery.GetRunList();
    if (runList.isNull())
        m_logger->Log(5, L"%s", missing.runList);
    return runList;
}

JDFResource CIntentConverter::FirstResource(const JDFNode& node, const wchar_t* name)
{
    return node.GetMatchingResource(name, JDFNode::ProcessUsage_Any);
}

// Looks for a digital printing node, then an MIS one, then a product node, and reports the first
// kind found as 0, 1 or 2. An inactive node ends the search with -2 even if a later kind would be
// active, and finding none also gives -2. A failed init or a JDF exception gives -1.
int CIntentConverter::NeedsProcessConversion()
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::NeedsProcessConversion()");
    try
    {
        CJDFUtils utils;
        if (utils.InitFromNode(m_node) < 0)
        {
            m_logger->Log(5, L"%s", L"inside CIntentConverter::NeedsProcessConversion() - failed to init from node");
            return -1;
        }
        JDFNode found;
        if (utils.FindDPNode(found) == 0)
        {
            if (!IsActive(found))
            {
                m_logger->Log(5, L"%s",
                              L"inside CIntentConverter::NeedsProcessConversion() - Digital Print Node Not Active - Failed");
                return -2;
            }
            SetDefaultDPValues(found);
            return 0;
        }
        if (utils.FindMISDPNode(found) == 0)
        {
            if (IsActive(found))
                return 1;
            m_logger->Log(5, L"%s",
                          L"inside CIntentConverter::NeedsProcessConversion() - MIS Digital Print Node Not Active - Failed");
            return -2;
        }
        if (utils.FindProductNode(found) == 0)
        {
            if (IsActive(found))
                return 2;
            m_logger->Log(5, L"%s",
                          L"inside CIntentConverter::NeedsProcessConversion() - Product Print Node Not Active - Failed");
            return -2;
        }
        m_logger->Log(5, L"%s",
                      L"inside CIntentConverter::NeedsProcessConversion() - No Suitable Product Node Found  - Failed");
        return -2;
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"inside CIntentConverter::NeedsProcessConversion():catch ", exception.getMessage());
        return -1;
    }
}

// Fails only on a null node. SetDefaultDescriptiveName does the work and tells where the name came
// from; the switch merely logs that source, and stays silent for the default key.
int CIntentConverter::SetDefaultDPValues(JDFNode node)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::SetDefaultDPValues()");
    if (node.isNull())
    {
        m_logger->Log(5, L"%s", L"inside CIntentConverter::SetDefaultDPValues() - JDFNode is NULL");
        return -1;
    }
    switch (SetDefaultDescriptiveName(node))
    {
    case EDescriptiveNameSource::Inherited:
        m_logger->Log(5, L"%s", L"inside CIntentConverter::SetDefaultDPValues() - JDFNode has AncestorAttribute");
        break;
    case EDescriptiveNameSource::Component:
        m_logger->Log(5, L"%s", L"inside CIntentConverter::SetDefaultDPValues() - JDFComponent has AncestorAttribute");
        break;
    case EDescriptiveNameSource::FileSpec:
        m_logger->Log(5, L"%s", L"inside CIntentConverter::SetDefaultDPValues() - JDFFileSpec has AncestorAttribute");
        break;
    case EDescriptiveNameSource::DefaultKey:
        break;
    }
    return 0;
}
