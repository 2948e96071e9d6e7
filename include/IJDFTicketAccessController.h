#pragma once

#include "FrameworkError.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a save handle keeps besides its node: the queue entry, the document
// it parsed and the text it parsed it from.
struct SJDFTicketSource
{
    std::wstring strQueueEntryID;
    JDF::JDFDoc doc;
    std::wstring strLoadedText;
    // The text came from the caller (GetTicketHandleFrom), not from a read.
    bool bCallersText = false;
    // A JDFSENDSTATUS that SaveNode stores in the same write as the node.
    std::optional<int> nSendStatusWithSave;
    // When it holds any: SaveNode stores only while the entry's
    // JDFSENDSTATUS is one of them.
    std::vector<int32_t> marksAllowed;
    // An ENDSTEP that SaveNode stores in the same write as the node.
    std::optional<int> nEndStepWithSave;
};

// A save handle: second is the node to store. Callers may change it in
// place or replace it with the root of a document of their own.
using JDFTicketHandle = std::pair<SJDFTicketSource, JDF::JDFNode>;

// Loads and stores the JDF tickets of queue entries. The extra text of
// GetTicketNode and GetTicketHandle is ignored.
//
// A save handle holds its entry's JDF for its caller: a change is made
// read-modify-write on the document the handle loaded, and another handle
// of the same entry is given only once this one is back (SaveNode or
// ReleaseHandle), so no writer's change is lost. A JDF replaced outside
// the handles meanwhile (a resubmission) is not stored over. A thread never
// asks for a second handle of an entry while it holds one.
class IJDFTicketAccessController
{
public:
    virtual ~IJDFTicketAccessController() = default;
    // 0 with the entry's JDF in doc and its root in node; 1 when the entry
    // has no row or no JDF, 2 when the JDF does not parse. Only reads.
    virtual CFrameworkError GetTicketNode(std::wstring queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node,
                                          std::wstring extra) = 0;
    // A new handle whose node is never null, loaded once the entry is free
    // of other handles; null when the entry has no JDF that parses. Give it
    // back with SaveNode or ReleaseHandle; never delete it.
    virtual JDFTicketHandle* GetTicketHandle(std::wstring queueEntryId, std::wstring extra) = 0;
    // As GetTicketHandle, but the handle starts from text, the entry's JDF
    // as the caller read it, instead of reading it again: SaveNode stores
    // only while the entry's JDF is still that text. Null as well when text
    // does not parse. By default the JDF is read as GetTicketHandle does.
    virtual JDFTicketHandle* GetTicketHandleFrom(std::wstring queueEntryId, const std::wstring&)
    {
        return GetTicketHandle(std::move(queueEntryId), L"");
    }
    // Stores the document of the handle's node as the entry's JDF, unless
    // the entry's JDF is no longer the one the handle loaded, and gives the
    // handle back; true when stored, with the text stored in storedText when
    // one is given.
    virtual bool SaveNode(JDFTicketHandle* handle, std::wstring* storedText = nullptr) = 0;
    // Gives the handle back without storing anything.
    virtual void ReleaseHandle(JDFTicketHandle* handle) = 0;
};

// A save handle for one scope: given back unsaved at its end unless Save
// stored it first. Without a controller, or for an entry without a JDF that
// parses, it holds no handle.
class CHeldTicket
{
public:
    CHeldTicket(IJDFTicketAccessController* controller, const std::wstring& queueEntryId)
        : m_pController(controller), m_pHandle(controller ? controller->GetTicketHandle(queueEntryId, L"") : nullptr)
    {
    }
    // From text, the entry's JDF as the caller read it (GetTicketHandleFrom).
    CHeldTicket(IJDFTicketAccessController* controller, const std::wstring& queueEntryId, const std::wstring& text)
        : m_pController(controller),
          m_pHandle(controller ? controller->GetTicketHandleFrom(queueEntryId, text) : nullptr)
    {
    }
    ~CHeldTicket()
    {
        if (m_pHandle)
            m_pController->ReleaseHandle(m_pHandle);
    }
    CHeldTicket(const CHeldTicket&) = delete;
    CHeldTicket& operator=(const CHeldTicket&) = delete;

    // Null when no handle is held.
    JDFTicketHandle* Handle() const { return m_pHandle; }
    // Stores the handle's node (SaveNode) and gives it back; false when
    // nothing was stored. The text stored goes into storedText when given.
    bool Save(std::wstring* storedText = nullptr)
    {
        JDFTicketHandle* handle = m_pHandle;
        m_pHandle = nullptr;
        return handle && m_pController->SaveNode(handle, storedText);
    }

private:
    IJDFTicketAccessController* m_pController;
    JDFTicketHandle* m_pHandle;
};
