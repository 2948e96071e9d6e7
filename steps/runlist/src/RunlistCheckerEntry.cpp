/*
 * Exports the C-linkage entry that runs CRunlistChecker on a ticket node.
 */
#include "JDFStepEntry.h"
#include "RunlistChecker.h"

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    return RunJDFStep<CRunlistChecker>(queueEntryId, node);
}
