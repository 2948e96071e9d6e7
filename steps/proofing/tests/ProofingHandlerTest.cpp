/*
 * Runs the proofing handler on one proof ticket and on edited variants of it, then checks the
 * result code, the ticket and the captured log. Runs go through RunProofing with a new handler
 * each time, and ApprovalNodes collects what they added. The edits replace text in the fixture, so
 * their search strings have to match it.
 */
#include "ProofingHandler.h"

#include "StepTestSupport.h"

#include "LogCapture.h"
#include "jdf/JDFAudit.h"

#include <gtest/gtest.h>

using JDF::JDFNode;
using JDF::WString;

namespace
{
std::string ProofTicket()
{
    return ReadFixture(std::filesystem::path(TEST_DATA_DIR) / "proof.jdf");
}

int RunProofing(JDFNode& node)
{
    CProofingHandler handler;
    return handler.Process(L"QE-9", node, 0);
}

JDF::vJDFNode ApprovalNodes(const JDFNode& product)
{
    return product.GetvJDFNode(L"Approval", JDFNode::Activation_Unknown, true);
}
} // namespace

class ProofingHandlerTest : public ::testing::Test
{
protected:
    CStepTestFolder m_folder{TEST_WORK_DIR};
};

TEST_F(ProofingHandlerTest, ProofGetsAnApprovalNodeWithParams)
{
    JDFNode node = ParseTicket(ProofTicket());
    // Second handle on the same node; the two must still match, as the handler moves to the
    // Product only internally.
    const JDFNode original = node;
    ASSERT_EQ(RunProofing(node), 0);
    EXPECT_EQ(node, original);

    const JDF::vJDFNode approvals = ApprovalNodes(node);
    ASSERT_EQ(approvals.size(), 1u);
    const JDFNode& approval = approvals.front();
    EXPECT_EQ(approval.GetParentJDF(), node);
    EXPECT_EQ(approval.GetTypes(), std::vector<WString>{L"Approval"});
    EXPECT_EQ(approval.GetStatus(), JDF::JDFElement::Status_Ready);
    EXPECT_EQ(approval.GetAttribute(L"Activation"), L"Active");
    EXPECT_FALSE(approval.GetID().empty());
    // Not set by the handler itself; the node gets it when it is added and initialised.
    EXPECT_EQ(approval.GetJobPartID(), L"P1.2");

    const JDF::vElement audits = approval.GetAuditPool().GetChildElementVector();
    ASSERT_EQ(audits.size(), 1u);
    const JDF::JDFCreated created(audits.front());
    EXPECT_EQ(created.GetAgentName(), TEST_AGENT_NAME);
    EXPECT_EQ(created.GetAgentVersion(), TEST_AGENT_VERSION);

    const JDF::JDFResourceLink params = approval.GetMatchingLink(L"ApprovalParams", JDFNode::ProcessUsage_Any, 0);
    EXPECT_EQ(params.GetUsage(), JDF::JDFResourceLink::Usage_Input);
    EXPECT_EQ(params.GetTarget().GetResStatus(), JDF::JDFResource::Status_Available);
    // ApprovalParams is the sole link; the Product's Component is not linked here.
    EXPECT_EQ(approval.GetResourceLinkPool().NumChildElements(), 1);
}

TEST_F(ProofingHandlerTest, ProofWithoutIntentKeepsItsApprovalNodeWithoutParams)
{
    // Taking out the link alone is enough to make the handler miss the intent.
    JDFNode node = ParseTicket(Edited(ProofTicket(), "<ProofingIntentLink rRef=\"PI1\" Usage=\"Input\"/>", ""));
    // Set up before the run so that the run's messages are captured.
    CLogCapture log;
    EXPECT_EQ(RunProofing(node), -2);
    EXPECT_TRUE(log.Contains(L" Inside CProofingHandler::Process() - No ProofingIntent Intent Found"));

    const JDF::vJDFNode approvals = ApprovalNodes(node);
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals.front().GetAuditPool().NumChildElements(L"Created"), 1);
    EXPECT_TRUE(approvals.front().GetMatchingLink(L"ApprovalParams", JDFNode::ProcessUsage_Any, 0).isNull());
}

// The order of the types matters: "Sheet Proof" starts with Sheet and returns 0, while a missing
// Component or Product returns -1.
TEST_F(ProofingHandlerTest, TicketsThatAreNoProofOrCannotBeJudged)
{
    const std::string proof = ProofTicket();
    const struct
    {
        const char* what;
        std::string ticket;
        int result;
        // Null means the case checks no message.
        const wchar_t* logged;
    } cases[] = {
        {"final product", Edited(proof, "ComponentType=\"Proof Sheet\"", "ComponentType=\"FinalProduct\""), 0,
         nullptr},
        {"proof not first", Edited(proof, "\"Proof Sheet\"", "\"Sheet Proof\""), 0, nullptr},
        {"no Component output", Edited(proof, "<ComponentLink rRef=\"C1\" Usage=\"Output\"/>", ""), -1,
         L" Inside CProofingHandler::Process() - Can't find component"},
        {"no Product node", Edited(proof, "Type=\"Product\"", "Type=\"DigitalPrinting\""), -1,
         L" Inside CProofingHandler::Process() - FindProductNode - failed"},
    };
    for (const auto& c : cases)
    {
        JDFNode node = ParseTicket(c.ticket);
        const WString before = node.ToString();
        CLogCapture log;
        EXPECT_EQ(RunProofing(node), c.result) << c.what;
        // Both outcomes, 0 and -1, are reached before an Approval node is added, so the text must
        // be unchanged.
        EXPECT_EQ(node.ToString(), before) << c.what;
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        }
    }

    JDFNode null;
    CLogCapture log;
    EXPECT_EQ(RunProofing(null), -1);
    EXPECT_TRUE(log.Contains(L" Inside CProofingHandler::Process() - JDFNode is NULL"));
}

// The handler does not look for an earlier Approval node, so a second run on one ticket adds
// another with its own ID and the next JobPartID, P1.3 after P1.2.
TEST_F(ProofingHandlerTest, EveryRunAddsAnotherApprovalNode)
{
    JDFNode node = ParseTicket(ProofTicket());
    ASSERT_EQ(RunProofing(node), 0);
    ASSERT_EQ(RunProofing(node), 0);
    const JDF::vJDFNode approvals = ApprovalNodes(node);
    ASSERT_EQ(approvals.size(), 2u);
    EXPECT_NE(approvals[0].GetID(), approvals[1].GetID());
    EXPECT_EQ(approvals[1].GetJobPartID(), L"P1.3");
}
