#pragma once

#include "IJDFProcessor.h"

// Included by a step library's entry unit only: declares the exported entry
// and runs one local step object per call.
extern "C" __attribute__((visibility("default"))) int Process(std::wstring queueEntryId, JDF::JDFNode& node);

// Runs a fresh step object on the node with index 0. No exception leaves
// the step library: anything thrown becomes -1.
template <typename Step>
int RunJDFStep(const std::wstring& queueEntryId, JDF::JDFNode& node)
{
    try
    {
        Step step;
        return step.Process(queueEntryId, node, 0);
    }
    catch (...)
    {
        return -1;
    }
}
