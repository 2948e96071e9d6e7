/*
 * Built into each test library with its own STEP_NAME and STEP_RESULT: it records the call,
 * optionally waits, and returns that result.
 */
#include "JDFStepEntry.h"

#ifdef STEP_DELAY_MS
#include <chrono>
#include <thread>
#endif

extern "C" void RecordStepCall(const char* step, const std::wstring& queueEntryId, const void* node);

extern "C" int Process(std::wstring queueEntryId, JDF::JDFNode& node)
{
    RecordStepCall(STEP_NAME, queueEntryId, &node);
#ifdef STEP_DELAY_MS
    std::this_thread::sleep_for(std::chrono::milliseconds(STEP_DELAY_MS));
#endif
    return STEP_RESULT;
}
