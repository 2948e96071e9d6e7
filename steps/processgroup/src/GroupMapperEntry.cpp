/*
 * C entry point that runs the process group converter through RunJDFStep.
 */
#include "JDFStepEntry.h"
#include "ProcessGroupConverter.h"

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    return RunJDFStep<CProcessGroupConverter>(queueEntryId, node);
}
