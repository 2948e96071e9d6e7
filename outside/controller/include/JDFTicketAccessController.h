#pragma once

#include "IJDFTicketAccessController.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class Logger;

// The ticket access controller on the JDFTICKET rows of the job database.
// Safe from any thread. A save handle holds its entry from the load to its
// return, so the read-modify-writes of one entry take turns; entries do not
// wait for each other.
class CJDFTicketAccessController : public IJDFTicketAccessController
{
public:
    CJDFTicketAccessController();

    CFrameworkError GetTicketNode(std::wstring queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node,
                                  std::wstring extra) override;
    JDFTicketHandle* GetTicketHandle(std::wstring queueEntryId, std::wstring extra) override;
    JDFTicketHandle* GetTicketHandleFrom(std::wstring queueEntryId, const std::wstring& text) override;
    bool SaveNode(JDFTicketHandle* handle, std::wstring* storedText = nullptr) override;
    void ReleaseHandle(JDFTicketHandle* handle) override;

private:
    enum ELoadResult
    {
        Load_Done = 0,
        Load_NoTicket = 1,
        Load_NotParsed = 2
    };
    // The text parsed goes into loadedText when one is given.
    ELoadResult Load(const std::wstring& queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node,
                     std::wstring* loadedText = nullptr);
    ELoadResult Parse(const std::wstring& queueEntryId, const std::wstring& text, JDF::JDFDoc& doc,
                      JDF::JDFNode& node);
    // A handle of the entry, held for the calling thread, once load filled
    // it; null when load does not answer Load_Done.
    template <typename Fill> JDFTicketHandle* HandleFilledBy(const std::wstring& queueEntryId, Fill load);
    // Waits until no handle of the entry is out and takes it for the
    // calling thread; false (logged) when that thread holds it already.
    bool LockEntry(const std::wstring& queueEntryId);
    void UnlockEntry(const std::wstring& queueEntryId);

    Logger* m_pLogger;
    std::mutex m_entriesMutex;
    std::condition_variable m_entryUnlocked;
    // The entries with a handle out, and the thread that took it.
    std::map<std::wstring, std::thread::id> m_heldEntries;
};
