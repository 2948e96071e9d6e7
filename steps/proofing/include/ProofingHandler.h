#pragma once

#include "IJDFProcessor.h"

#include "jdf/JDFNode.h"

#include <string>

class Logger;

// Prepares proof jobs for approval: when the Product node makes a Proof
// Component, adds an Approval node below it with a Created audit and, when
// the Product carries a ProofingIntent, an ApprovalParams input.
class CProofingHandler : public IJDFProcessor
{
public:
    CProofingHandler();

    // 0 done (also for a job that is no proof), -1 no node, no Product node,
    // no Component or a failure, -2 a proof without ProofingIntent (its
    // Approval node stays). The caller's node is not re-seated.
    int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) override;

private:
    int AddApproval();

    Logger* m_logger;
    std::wstring m_queueEntryId;
    JDF::JDFNode m_node;
};
