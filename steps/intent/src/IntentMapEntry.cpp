/*
 * Gives the converter a C-linkage entry point, run through RunJDFStep.
 */
#include "IntentConverter.h"
#include "JDFStepEntry.h"

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    return RunJDFStep<CIntentConverter>(queueEntryId, node);
}
