#pragma once

#include "JDFCTask.h"

#include <memory>

class IMachine;
class IServerMonitor;

// The queue entry commands for the printer: each task makes one call on the
// machine object with its queue entry id, changes nothing else and leaves
// status 14. With the print server offline the command is only logged.
class CTicketCommandTask : public CJDFCTask
{
public:
    struct STexts
    {
        const wchar_t* format;       // of the entry and missing-machine lines
        const wchar_t* entry;        // level 5, with the queue entry id
        int missingLevel;
        const wchar_t* missing;
        const wchar_t* missingFormat;
        bool missingWithId;          // the missing-machine line names the queue entry
        const wchar_t* exception;    // level 5
    };
    using Operation = void (IMachine::*)(std::wstring& queueEntryId);

    bool Init(IServerMonitor* serverMonitor);
    void DoTask(ITaskRunningThread* thread) override;

protected:
    CTicketCommandTask(std::wstring queueEntryId, const STexts& texts, Operation operation)
        : CJDFCTask(std::move(queueEntryId)), m_texts(texts), m_operation(operation)
    {
    }

private:
    const STexts& m_texts;
    Operation m_operation;
    IServerMonitor* m_pServerMonitor = nullptr;
};

class CTicketHoldTask : public CTicketCommandTask
{
public:
    explicit CTicketHoldTask(std::wstring queueEntryId);
};

class CTicketResumeTask : public CTicketCommandTask
{
public:
    explicit CTicketResumeTask(std::wstring queueEntryId);
};

class CTicketSuspendTask : public CTicketCommandTask
{
public:
    explicit CTicketSuspendTask(std::wstring queueEntryId);
};

class CTicketAbortTask : public CTicketCommandTask
{
public:
    explicit CTicketAbortTask(std::wstring queueEntryId);
};

// Deletes the job from the printer.
class CTicketRemoveTask : public CTicketCommandTask
{
public:
    explicit CTicketRemoveTask(std::wstring queueEntryId);
};

// Has the printer print the job (DoAction 0) on the machine object its
// creator gives it.
class CTicketPrintTask : public CJDFCTask
{
public:
    CTicketPrintTask(std::wstring queueEntryId, std::shared_ptr<IMachine> machine)
        : CJDFCTask(std::move(queueEntryId)), m_pMachine(std::move(machine))
    {
    }
    void DoTask(ITaskRunningThread* thread) override;

private:
    std::shared_ptr<IMachine> m_pMachine;
};
