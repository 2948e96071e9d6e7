/*
 * Adds an Approval node to a ticket whose Product makes a proof. Process re-seats only its member
 * node, first to the caller's node and then to the Product, and the checks that fail or find no
 * proof return before the ticket is edited. AddApproval then works on that member and relies on it
 * being the Product.
 */
#include "ProofingHandler.h"

#include "JDFUtils.h"
#include "NodeDefaults.h"
#include "Logger.h"

#include "jdf/JDFAudit.h"
#include "jdf/JDFResourceKinds.h"

using JDF::JDFNode;

namespace
{
// Only the first component type counts: "Proof Sheet" is a proof, "Sheet Proof" is not, nor is a
// Component without types.
bool IsProof(const JDF::JDFComponent& component)
{
    const std::vector<JDF::JDFComponent::EnumComponentType> types = component.GetComponentType();
    return !types.empty() && types.front() == JDF::JDFComponent::ComponentType_Proof;
}
} // namespace

CProofingHandler::CProofingHandler() : m_logger(Logger::Initialise()) {}

int CProofingHandler::Process(std::wstring queueEntryId, JDFNode& node, int /*index*/)
{
    m_queueEntryId = queueEntryId;
    m_node = node;
    m_logger->Log(5, L"%s %s", L" Inside CProofingHandler::Process()", m_queueEntryId);
    try
    {
        if (m_node.isNull())
        {
            m_logger->Log(5, L"%s", L" Inside CProofingHandler::Process() - JDFNode is NULL");
            return -1;
        }
        CJDFUtils utils;
        utils.InitFromNode(m_node);
        JDFNode product;
        if (utils.FindProductNode(product) != 0)
        {
            m_logger->Log(5, L"%s", L" Inside CProofingHandler::Process() - FindProductNode - failed");
            return -1;
        }
        m_node = product;

        const JDF::JDFComponent component(m_node.GetMatchingResource(L"Component", JDFNode::ProcessUsage_AnyOutput));
        if (component.isNull())
        {
            m_logger->Log(5, L"%s", L" Inside CProofingHandler::Process() - Can't find component");
            return -1;
        }
        if (!IsProof(component))
            return 0;
        return AddApproval();
    }
    catch (...)
    {
        return -1;
    }
}

// Needs the Product in the member node. The Approval node is set up before the intent is looked
// up, so it stays when the result is -2, and each call adds another one.
int CProofingHandler::AddApproval()
{
    m_logger->Log(5, L"%s", L" Inside CProofingHandler::Process() - Check for ProofingIntent Intent succeeded!");
    JDFNode approval = m_node.AddJDFNode(JDFNode::Type_Approval);
    approval.init(true, JDFNode::DefJDFNode);

    AddAgentCreatedAudit(approval, L"");

    approval.SetTypes({L"Approval"});
    approval.SetStatus(JDF::JDFElement::Status_Ready);
    approval.SetActivation(JDFNode::Activation_Active);

    if (m_node.GetMatchingResource(L"ProofingIntent", JDFNode::ProcessUsage_Any).isNull())
    {
        m_logger->Log(5, L"%s", L" Inside CProofingHandler::Process() - No ProofingIntent Intent Found");
        return -2;
    }
    // Created through the Approval node, which gets its one input link this way.
    JDF::JDFResource params =
        approval.AppendMatchingResource(L"ApprovalParams", JDFNode::ProcessUsage_AnyInput, JDFNode::DefJDFNode);
    params.SetResStatus(JDF::JDFResource::Status_Available);
    return 0;
}
