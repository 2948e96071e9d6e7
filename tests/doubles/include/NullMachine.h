/*
 * Gives tests an IMachine whose answers are constants. No override reads its arguments or keeps
 * state, so calls can come in any order and from any thread without affecting one another. A
 * derived class replaces just the calls its test is about.
 */
#pragma once

// A machine object that does nothing: logins and loads fail, queries find
// nothing. Tests derive from it and override what they watch.

#include "IMachine.h"

#include <string>

class CNullMachine : public IMachine
{
public:
    bool Login(std::wstring&, std::wstring&, std::list<std::wstring>&) override { return false; }
    void Logout() override {}
    void UpdateDownloadProgressOfJob(std::wstring&, int, std::wstring) override {}
    bool LoadJob(IDeviceJob*, std::wstring&) override { return false; }
    bool LoadResources(IMachineResources*, bool, bool) override { return false; }
    bool DeleteResources(IMachineResources*) override { return false; }
    void DeleteJob(std::wstring&) override {}
    void HoldJob(std::wstring&) override {}
    void ResumeJob(std::wstring&) override {}
    void SuspendJob(std::wstring&) override {}
    void AbortJob(std::wstring&) override {}
    void DoAction(std::wstring&, int) override {}
    void AddRun(std::wstring&, std::wstring&, std::wstring) override {}
    void RemoveRun(std::wstring&, std::wstring&) override {}
    // The receiver is not kept, so no event reaches it from here.
    int64_t RegisterForJobEvents(IJobEventReceiver*) override { return 0; }
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver*) override { return 0; }
    // Ready although IsConnectionValid says false; a test that needs a usable connection has to
    // override the latter.
    bool IsServerReady() override { return true; }
    bool IsConnectionValid() override { return false; }
    std::wstring GetQueueEntryId(int) override { return std::wstring(); }
    // Leaves the status and text at whatever the caller put there.
    bool GetJobStatus(std::wstring&, int&, std::wstring&) override { return false; }
    IDeviceJob* GetMachineJob(std::wstring&) override { return nullptr; }
    bool HasJob(const std::wstring&) override { return false; }
};
