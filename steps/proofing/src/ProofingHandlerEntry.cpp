/*
 * C entry point that runs the proofing handler through RunJDFStep.
 */
#include "JDFStepEntry.h"
#include "ProofingHandler.h"

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    return RunJDFStep<CProofingHandler>(queueEntryId, node);
}
