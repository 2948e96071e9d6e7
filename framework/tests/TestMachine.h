#pragma once

// A machine object that records the run changes it is told, and a hub whose
// one device's monitor hands it out.

#include "NullMachine.h"
#include "TestServerMonitors.h"

#include <memory>
#include <string>
#include <vector>

class CRunRecordingMachine : public CNullMachine
{
public:
    std::vector<std::wstring> calls; // "AddRun qid url run" or "RemoveRun qid run"

    void AddRun(std::wstring& qid, std::wstring& url, std::wstring run) override
    {
        calls.push_back(L"AddRun " + qid + L" " + url + L" " + run);
    }
    void RemoveRun(std::wstring& qid, std::wstring& run) override { calls.push_back(L"RemoveRun " + qid + L" " + run); }
};

class CMachineMonitor : public CTestServerMonitor
{
public:
    CMachineMonitor() : CTestServerMonitor(1) {}
    std::shared_ptr<IMachine> GetMachine() override { return pMachine; }

    std::shared_ptr<IMachine> pMachine;
};

// Knows one device, whose monitor has the machine while one is set.
class COneDeviceHub : public CTestServerMonitorHub
{
public:
    explicit COneDeviceHub(std::wstring deviceId) : m_deviceId(std::move(deviceId)) {}
    IServerMonitor* GetServerMonitor(std::wstring& deviceId) override
    {
        return deviceId == m_deviceId ? &monitor : nullptr;
    }
    using CTestServerMonitorHub::GetServerMonitor;

    CMachineMonitor monitor;

private:
    std::wstring m_deviceId;
};
