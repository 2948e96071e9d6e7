/*
 * Fills in what a new node should carry: a descriptive name and an audit entry naming the agent.
 * The name comes from the first source that has one, in the order ancestor, output component, run
 * list file, default key, and the result tells which it was. The agent's name and version are read
 * from ConfigStore.
 */
#include "NodeDefaults.h"

#include "ConfigStore.h"
#include "JDFUtils.h"

namespace
{
const wchar_t* const DEFAULT_DESCRIPTIVE_NAME = L"IDS_DEFAULT_JDF_DESC_NAME";

// The first UserFileName of a FileSpec below the node's run list, in
// document order; empty when there is none.
JDF::WString FirstUserFileName(const JDF::JDFNode& node)
{
    CJDFUtils utils;
    utils.InitFromNode(node);
    JDF::JDFRunList runList;
    if (utils.GetRunList(runList) != 0)
        return JDF::WString();
    // The first attribute found decides, even if empty; the caller then falls through to the
    // default key.
    for (const JDF::KElement& fileSpec : runList.GetChildrenByTagName(L"FileSpec"))
        if (fileSpec.HasAttribute(L"UserFileName"))
            return fileSpec.GetAttribute(L"UserFileName");
    return JDF::WString();
}
} // namespace

EDescriptiveNameSource SetDefaultDescriptiveName(JDF::JDFNode node)
{
    // An inherited name is left to apply and nothing is written to the node.
    if (node.HasAncestorAttribute(L"DescriptiveName"))
        return EDescriptiveNameSource::Inherited;
    const JDF::JDFResource component = node.GetMatchingResource(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput);
    if (!component.isNull() && component.HasAttribute(L"DescriptiveName"))
    {
        node.SetDescriptiveName(component.GetDescriptiveName());
        return EDescriptiveNameSource::Component;
    }
    const JDF::WString fileName = FirstUserFileName(node);
    if (!fileName.empty())
    {
        node.SetDescriptiveName(fileName);
        return EDescriptiveNameSource::FileSpec;
    }
    node.SetDescriptiveName(DEFAULT_DESCRIPTIVE_NAME);
    return EDescriptiveNameSource::DefaultKey;
}

void SetConnectorAgent(JDF::JDFAudit audit)
{
    audit.SetAgentName(ConfigStore::GetAgentName());
    audit.SetAgentVersion(ConfigStore::GetAgentVersion());
}

JDF::JDFCreated AddAgentCreatedAudit(JDF::JDFNode node, const JDF::WString& author)
{
    JDF::JDFCreated created = node.GetCreateAuditPool().AddCreated(author, JDF::JDFElement());
    // Set after the audit is added, so the agent fields come from ConfigStore whatever AddCreated
    // put there.
    SetConnectorAgent(created);
    return created;
}
