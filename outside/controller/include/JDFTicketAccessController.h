#pragma once

#include "IJDFTicketAccessController.h"

#include <condition_variable>
#include <set>
#include <mutex>
#include <string>

class Logger;

// The ticket access controller on the JDFTICKET rows of the job database.
// Safe from any thread; saves of one entry never interleave.
class CJDFTicketAccessController : public IJDFTicketAccessController
{
public:
    CJDFTicketAccessController();

    CFrameworkError GetTicketNode(std::wstring queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node,
                                  std::wstring extra) override;
    JDFTicketHandle* GetTicketHandle(std::wstring queueEntryId, std::wstring extra) override;
    bool SaveNode(JDFTicketHandle* handle) override;

private:
    enum ELoadResult
    {
        Load_Done = 0,
        Load_NoTicket = 1,
        Load_NotParsed = 2
    };
    ELoadResult Load(const std::wstring& queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node);
    void LockEntry(const std::wstring& queueEntryId);
    void UnlockEntry(const std::wstring& queueEntryId);

    Logger* m_pLogger;
    std::mutex m_entriesMutex;
    std::condition_variable m_entryUnlocked;
    std::set<std::wstring> m_savingEntries;
};
