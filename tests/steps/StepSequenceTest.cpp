#include "JDFSequenceBuilder.h"
#include "JDFUtils.h"

#include "StepTestSupport.h"

#include "jdf/JDFNode.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;

// The built step libraries, named in "jdfproc.xml" with one that is not
// there, run on one ticket as the processing task runs them.
TEST(StepSequenceTest, BuiltStepsRunInTheConfiguredOrder)
{
    CStepTestFolder folder(TEST_WORK_DIR);
    for (const fs::path library : {GROUP_MAPPER_LIBRARY, PROOFING_LIBRARY})
        fs::create_symlink(library, library.filename());
    std::ofstream("jdfproc.xml") << "<JDFProcessors>\n"
                                    "  <Module Name=\"libproofinghandler.so\"/>\n"
                                    "  <Module Name=\"libgroupmapper.so\"/>\n"
                                    "  <Module Name=\"libnot_built.so\"/>\n"
                                    "</JDFProcessors>\n";

    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();
    ASSERT_EQ(sequence.GetNoOfJDFProcessors(), 3);

    JDF::JDFNode node = ParseTicket(ReadFixture(PROOF_TICKET));
    const JDF::JDFNode product = node;
    std::vector<int> results;
    for (int i = 0; i < sequence.GetNoOfJDFProcessors(); ++i)
        results.push_back(sequence.Process(L"QE-5", node, i));

    EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(product.GetvJDFNode(L"Approval").size(), 1u);
    // The group step re-seated the node to the converted group.
    EXPECT_EQ(node.GetType(), L"ProcessGroup");
    EXPECT_EQ(node.GetParentJDF(), product);
    EXPECT_FALSE(node.HasAttribute(L"Types"));
    EXPECT_EQ(node.GetvJDFNode(L"Combined").size(), 1u);
}

// The intent step, named in "jdfproc.xml", turns an ArtDelivery product into
// a Combined node that the later steps find as the DigitalPrinting node.
TEST(StepSequenceTest, IntentStepConvertsAProductTicket)
{
    CStepTestFolder folder(TEST_WORK_DIR);
    const fs::path library = INTENT_LIBRARY;
    fs::create_symlink(library, library.filename());
    std::ofstream("jdfproc.xml") << "<JDFProcessors><Module Name=\"libintentmap.so\"/></JDFProcessors>\n";

    CJDFSequenceBuilder builder;
    const CJDFProcessingSequence& sequence = *builder.GetProcessingSequence();
    ASSERT_EQ(sequence.GetNoOfJDFProcessors(), 1);

    const JDF::JDFNode product = ParseTicket(ReadFixture(ART_DELIVERY_TICKET));
    JDF::JDFNode node = product;
    EXPECT_EQ(sequence.Process(L"QE-6", node, 0), 0);
    EXPECT_EQ(node, product);
    const JDF::vJDFNode combined = product.GetvJDFNode(L"Combined");
    ASSERT_EQ(combined.size(), 1u);
    CJDFUtils utils;
    utils.InitFromNode(product);
    JDF::JDFNode printing;
    ASSERT_EQ(utils.FindDPNode(printing), 0);
    EXPECT_EQ(printing, combined.front());
}
