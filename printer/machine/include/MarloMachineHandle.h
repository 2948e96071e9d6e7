/*
 * Forwards the calls of IMachine to one shared CMarloMachine, so that several callers can use the
 * same machine while each has an object of its own to delete. Arguments and results pass through
 * unchanged, and the handle keeps no job or resource state. Event registration is the exception:
 * there the handle adds its own address as the owner, which lets the machine tell one caller's
 * registration from another's.
 */
#pragma once

// One caller's machine: a share of the one machine object, handed out by
// CreateMarloMachine. Receivers registered through the handle belong to it.
// Deleting the handle clears them and releases the share; the last release
// destroys the machine object.

#include "MarloMachine.h"

class CMarloMachineHandle final : public IMachine
{
public:
    // The pointer must not be null: the methods and the destructor use it without a test.
    explicit CMarloMachineHandle(std::shared_ptr<CMarloMachine> machine) : m_machine(std::move(machine)) {}
    // What was registered through this handle is never called again.
    ~CMarloMachineHandle() override
    {
        // Both clears run before m_machine is released, since members are destroyed after the
        // destructor's body; the machine therefore still exists here.
        m_machine->RegisterForJobEvents(this, nullptr);
        m_machine->RegisterForDeviceEvents(this, nullptr);
    }
    // Registrations are keyed by the handle's address, so a copy would not own those made through
    // the original.
    CMarloMachineHandle(const CMarloMachineHandle&) = delete;
    CMarloMachineHandle& operator=(const CMarloMachineHandle&) = delete;

    // Borrowed: the pointer is good only while this handle or another share lives.
    CMarloMachine* Machine() const { return m_machine.get(); }

    bool Login(std::wstring& userName, std::wstring& password, std::list<std::wstring>& deviceIds) override
    {
        return m_machine->Login(userName, password, deviceIds);
    }
    void Logout() override { m_machine->Logout(); }
    void UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring rtlFilePath) override
    {
        // The path came by value, so it is moved on rather than copied again; queueEntryId stays
        // the caller's own string.
        m_machine->UpdateDownloadProgressOfJob(queueEntryId, percent, std::move(rtlFilePath));
    }
    bool LoadJob(IDeviceJob* job, std::wstring& queueEntryId) override { return m_machine->LoadJob(job, queueEntryId); }
    bool LoadResources(IMachineResources* resources, bool updateExisting, bool replaceAll) override
    {
        return m_machine->LoadResources(resources, updateExisting, replaceAll);
    }
    bool DeleteResources(IMachineResources* resources) override { return m_machine->DeleteResources(resources); }
    bool LoadPreview(const std::wstring& previewPath, std::wstring& queueEntryId) override
    {
        return m_machine->LoadPreview(previewPath, queueEntryId);
    }
    void DeleteJob(std::wstring& queueEntryId) override { m_machine->DeleteJob(queueEntryId); }
    void HoldJob(std::wstring& queueEntryId) override { m_machine->HoldJob(queueEntryId); }
    void ResumeJob(std::wstring& queueEntryId) override { m_machine->ResumeJob(queueEntryId); }
    void SuspendJob(std::wstring& queueEntryId) override { m_machine->SuspendJob(queueEntryId); }
    void AbortJob(std::wstring& queueEntryId) override { m_machine->AbortJob(queueEntryId); }
    void DoAction(std::wstring& queueEntryId, int action) override { m_machine->DoAction(queueEntryId, action); }
    void AddRun(std::wstring& first, std::wstring& second, std::wstring third) override
    {
        m_machine->AddRun(first, second, std::move(third));
    }
    void RemoveRun(std::wstring& first, std::wstring& second) override { m_machine->RemoveRun(first, second); }
    // Registrations belong to the handle: null clears only its own.
    int64_t RegisterForJobEvents(IJobEventReceiver* receiver) override
    {
        // If handle A registers R1 and handle B then R2, R2 replaces R1; a later null from A
        // leaves R2 in place.
        m_machine->RegisterForJobEvents(this, receiver);
        // The same 0 for registering and clearing, so it tells the caller nothing.
        return 0;
    }
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver* receiver) override
    {
        m_machine->RegisterForDeviceEvents(this, receiver);
        return 0;
    }
    bool IsServerReady() override { return m_machine->IsServerReady(); }
    bool IsConnectionValid() override { return m_machine->IsConnectionValid(); }
    std::wstring GetQueueEntryId(int deviceJobId) override { return m_machine->GetQueueEntryId(deviceJobId); }
    bool GetJobStatus(std::wstring& queueEntryId, int& status, std::wstring& statusText) override
    {
        return m_machine->GetJobStatus(queueEntryId, status, statusText);
    }
    // The machine object owns a loaded job, so the caller must not delete the result.
    IDeviceJob* GetMachineJob(std::wstring& queueEntryId) override { return m_machine->GetMachineJob(queueEntryId); }
    bool HasJob(const std::wstring& queueEntryId) override { return m_machine->HasJob(queueEntryId); }

private:
    // Set once by the constructor and held until the handle goes.
    std::shared_ptr<CMarloMachine> m_machine;
};
