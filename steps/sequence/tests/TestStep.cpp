#include "JDFStepEntry.h"

extern "C" void RecordStepCall(const char* step, const std::wstring& queueEntryId, const void* node);

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    RecordStepCall(STEP_NAME, queueEntryId, &node);
    return STEP_RESULT;
}
