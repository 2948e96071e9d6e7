/*
 * Hands out queue entries' JDF documents for change and stores them back, with at most one handle
 * per entry at a time. A handle is made by loading the stored text or parsing the caller's, and
 * the entry stays locked from then until SaveNode or ReleaseHandle, one of which has to be called
 * once per handle, since both delete it. The text a handle started from goes along to the store,
 * which refuses to write over a JDF replaced meanwhile. GetTicketNode takes no lock and gives only
 * a parsed document.
 */
#include "JDFTicketAccessController.h"

#include "DataAccessProvider.h"
#include "Logger.h"
#include "jdf/JDFParser.h"

#include <memory>
#include <new>

CJDFTicketAccessController::CJDFTicketAccessController() : m_pLogger(Logger::Initialise())
{
}

CFrameworkError CJDFTicketAccessController::GetTicketNode(std::wstring queueEntryId, JDF::JDFDoc& doc,
                                                          JDF::JDFNode& node, std::wstring)
{
    return CFrameworkError(Load(queueEntryId, doc, node));
}

JDFTicketHandle* CJDFTicketAccessController::GetTicketHandle(std::wstring queueEntryId, std::wstring)
{
    return HandleFilledBy(queueEntryId, [&](JDFTicketHandle& handle) {
        return Load(queueEntryId, handle.first.doc, handle.second, &handle.first.strLoadedText);
    });
}

JDFTicketHandle* CJDFTicketAccessController::GetTicketHandleFrom(std::wstring queueEntryId, const std::wstring& text)
{
    return HandleFilledBy(queueEntryId, [&](JDFTicketHandle& handle) {
        const ELoadResult parsed = Parse(queueEntryId, text, handle.first.doc, handle.second);
        // The caller's own text is the base the store checks against, so a JDF changed since the
        // caller read it is not overwritten.
        handle.first.strLoadedText = text;
        handle.first.bCallersText = true;
        return parsed;
    });
}

// Takes the entry's lock before load runs, so the text is read after an earlier holder has stored
// its change. A null result leaves nothing locked; otherwise the caller owns the handle and, with
// it, the lock.
template <typename Fill>
JDFTicketHandle* CJDFTicketAccessController::HandleFilledBy(const std::wstring& queueEntryId, Fill load)
{
    auto handle = std::unique_ptr<JDFTicketHandle>(new (std::nothrow) JDFTicketHandle());
    if (!handle || !LockEntry(queueEntryId))
        return nullptr;
    if (load(*handle) != Load_Done)
    {
        UnlockEntry(queueEntryId);
        return nullptr;
    }
    handle->first.strQueueEntryID = queueEntryId;
    return handle.release();
}

bool CJDFTicketAccessController::SaveNode(JDFTicketHandle* handle, std::wstring* storedText)
{
    // Deletes the handle on every way out, whether or not the store succeeds; the caller must not
    // use it again.
    const std::unique_ptr<JDFTicketHandle> finished(handle);
    if (!handle)
        return false;
    // Refers into the handle, which lives until this method returns, so it is still valid for the
    // unlock below.
    const std::wstring& queueEntryId = handle->first.strQueueEntryID;
    ITicketDataProvider::EJDFStore result = ITicketDataProvider::JDFStore_NotStored;
    std::wstring text;
    if (handle->second.isNull())
    {
        m_pLogger->Log(1, L"CJDFTicketAccessController::SaveNode: no node to store for queue entry %s", queueEntryId);
    }
    else
    {
        try
        {
            // The document of the node the handle holds now, which need not
            // be the one it was given.
            text = handle->second.GetOwnerDocument().Write2String();
            // If this throws, result stays JDFStore_NotStored and the code still gets to the
            // unlock; otherwise later handles of the entry would wait without end.
            result = CDataAccessProvider::GetInstance()->GetTicketDataProvider()->StoreJDFIf(
                queueEntryId, handle->first.strLoadedText, text, handle->first.nSendStatusWithSave,
                handle->first.marksAllowed, handle->first.nEndStepWithSave);
        }
        catch (...)
        {
            m_pLogger->Log(1, L"CJDFTicketAccessController::SaveNode: the JDF of queue entry %s could not be written",
                           queueEntryId);
        }
        if (result == ITicketDataProvider::JDFStore_Replaced && handle->first.bCallersText)
            m_pLogger->Log(5, L"CJDFTicketAccessController::SaveNode: the JDF of queue entry %s is no longer the "
                              L"text its caller read, or its mark not one asked for, it is not stored over",
                           queueEntryId);
        else if (result == ITicketDataProvider::JDFStore_Replaced)
            m_pLogger->Log(3, L"CJDFTicketAccessController::SaveNode: the JDF of queue entry %s was replaced "
                              L"since the handle loaded it, or its mark is not one asked for, it is not stored over",
                           queueEntryId);
        else if (result == ITicketDataProvider::JDFStore_NotStored)
            m_pLogger->Log(1, L"CJDFTicketAccessController::SaveNode: the JDF of queue entry %s was not stored",
                           queueEntryId);
    }
    UnlockEntry(queueEntryId);
    const bool stored = result == ITicketDataProvider::JDFStore_Stored;
    // Moved out only after the store, which needed it; on failure the caller's string is
    // untouched.
    if (stored && storedText)
        *storedText = std::move(text);
    return stored;
}

void CJDFTicketAccessController::ReleaseHandle(JDFTicketHandle* handle)
{
    const std::unique_ptr<JDFTicketHandle> finished(handle);
    if (handle)
        UnlockEntry(handle->first.strQueueEntryID);
}

CJDFTicketAccessController::ELoadResult CJDFTicketAccessController::Load(const std::wstring& queueEntryId,
                                                                         JDF::JDFDoc& doc, JDF::JDFNode& node,
                                                                         std::wstring* loadedText)
{
    std::wstring text;
    // An empty text counts as no ticket, the same as a failed read.
    if (!CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetJDF(queueEntryId, text) || text.empty())
    {
        m_pLogger->Log(3, L"CJDFTicketAccessController: queue entry %s has no JDF", queueEntryId);
        return Load_NoTicket;
    }
    const ELoadResult parsed = Parse(queueEntryId, text, doc, node);
    if (parsed == Load_Done && loadedText)
        *loadedText = std::move(text);
    return parsed;
}

CJDFTicketAccessController::ELoadResult CJDFTicketAccessController::Parse(const std::wstring& queueEntryId,
                                                                          const std::wstring& text, JDF::JDFDoc& doc,
                                                                          JDF::JDFNode& node)
{
    try
    {
        JDF::JDFParser parser;
        if (parser.StringParse(JDF::WString(text)))
        {
            JDF::JDFDoc parsed = parser.GetDocument();
            JDF::JDFNode root = parsed.GetJDFRoot();
            if (!root.isNull())
            {
                // Set only after both the parsing and the root check succeeded: on failure the
                // caller's doc and node stay as they were.
                doc = parsed;
                node = root;
                return Load_Done;
            }
        }
    }
    catch (...)
    {
        // A root element that is not a JDF node.
    }
    m_pLogger->Log(1, L"CJDFTicketAccessController: the JDF of queue entry %s does not parse", queueEntryId);
    m_pLogger->Log(5, L"CJDFTicketAccessController: JDF of queue entry %s: %s", queueEntryId, text);
    return Load_NotParsed;
}

bool CJDFTicketAccessController::LockEntry(const std::wstring& queueEntryId)
{
    std::unique_lock<std::mutex> lock(m_entriesMutex);
    const auto held = m_heldEntries.find(queueEntryId);
    if (held != m_heldEntries.end() && held->second == std::this_thread::get_id())
    {
        // Waiting would be for ever.
        m_pLogger->Log(0, L"CJDFTicketAccessController: a second handle of queue entry %s for the thread that holds "
                          L"one is refused",
                       queueEntryId);
        return false;
    }
    // The test runs again after each wake-up, since a wake-up may concern another entry or a
    // second waiter may have been quicker.
    m_entryUnlocked.wait(lock, [&] { return m_heldEntries.count(queueEntryId) == 0; });
    m_heldEntries.emplace(queueEntryId, std::this_thread::get_id());
    return true;
}

void CJDFTicketAccessController::UnlockEntry(const std::wstring& queueEntryId)
{
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        m_heldEntries.erase(queueEntryId);
    }
    // All waiters share one condition variable: waking a single one could pick a thread that waits
    // for another entry and leave the right one asleep.
    m_entryUnlocked.notify_all();
}
