// What the task test programs export for the objects they load: the test
// steps report their calls, the machine object creator finds the converter
// factory.

#include "TaskTestPrinter.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

std::atomic<int> g_convertersMade{0};

std::mutex g_stepCallsMutex;
std::vector<std::string> g_stepCalls;
std::vector<std::wstring> g_stepEntries; // the queue entry of each call

extern "C" __attribute__((visibility("default"))) void RecordStepCall(const char* step,
                                                                      const std::wstring& queueEntryId, const void*)
{
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    g_stepCalls.push_back(step);
    g_stepEntries.push_back(queueEntryId);
}

__attribute__((visibility("default"))) IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    ++g_convertersMade;
    return new CTaskJobConverter;
}
