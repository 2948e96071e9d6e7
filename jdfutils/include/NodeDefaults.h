#pragma once

#include "jdf/JDFAudit.h"
#include "jdf/JDFNode.h"

// What the processing steps give the nodes they make, and the agent that
// the connector's audits name.

// Where SetDefaultDescriptiveName found the node's DescriptiveName.
enum class EDescriptiveNameSource
{
    Inherited,  // the node or an ancestor had one: nothing changed
    Component,  // the node's first output Component's
    FileSpec,   // the first UserFileName of a FileSpec below the node's run list
    DefaultKey  // "IDS_DEFAULT_JDF_DESC_NAME"
};

// Gives the node a DescriptiveName when neither it nor an ancestor has
// one. Throws a JDF::Exception on a null node.
EDescriptiveNameSource SetDefaultDescriptiveName(JDF::JDFNode node);

// Gives the audit the connector's agent name and version.
void SetConnectorAgent(JDF::JDFAudit audit);

// Appends a Created audit (made when the audit pool is missing) with the
// author and the connector's agent name and version.
JDF::JDFCreated AddAgentCreatedAudit(JDF::JDFNode node, const JDF::WString& author);
