// What the task test programs export for the objects they load: the test
// steps report their calls, the machine object creator finds the converter
// factory. A call of the step "gated" waits while the test holds the gate
// closed (CloseStepGate, OpenStepGate).

#include "TaskTestPrinter.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

std::atomic<int> g_convertersMade{0};

std::mutex g_stepCallsMutex;
std::vector<std::string> g_stepCalls;
std::vector<std::wstring> g_stepEntries; // the queue entry of each call

namespace
{
std::condition_variable g_gateOpened;
bool g_gateClosed = false; // guarded by g_stepCallsMutex
} // namespace

void CloseStepGate()
{
    std::lock_guard<std::mutex> lock(g_stepCallsMutex);
    g_gateClosed = true;
}

void OpenStepGate()
{
    {
        std::lock_guard<std::mutex> lock(g_stepCallsMutex);
        g_gateClosed = false;
    }
    g_gateOpened.notify_all();
}

extern "C" __attribute__((visibility("default"))) void RecordStepCall(const char* step,
                                                                      const std::wstring& queueEntryId, const void*)
{
    std::unique_lock<std::mutex> lock(g_stepCallsMutex);
    g_stepCalls.push_back(step);
    g_stepEntries.push_back(queueEntryId);
    if (std::strcmp(step, "gated") == 0)
        g_gateOpened.wait(lock, [] { return !g_gateClosed; });
}

__attribute__((visibility("default"))) IJDFToJobConverter* CreateJDFToMarloJobConverter()
{
    ++g_convertersMade;
    return new CTaskJobConverter;
}
