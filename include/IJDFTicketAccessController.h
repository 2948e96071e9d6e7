#pragma once

#include "FrameworkError.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"

#include <string>
#include <utility>

// What a save handle keeps besides its node: the queue entry and the
// document it parsed.
struct SJDFTicketSource
{
    std::wstring strQueueEntryID;
    JDF::JDFDoc doc;
};

// A save handle: second is the node to store. Callers may change it in
// place or replace it with the root of a document of their own.
using JDFTicketHandle = std::pair<SJDFTicketSource, JDF::JDFNode>;

// Loads and stores the JDF tickets of queue entries. The extra text of
// GetTicketNode and GetTicketHandle is ignored.
class IJDFTicketAccessController
{
public:
    virtual ~IJDFTicketAccessController() = default;
    // 0 with the entry's JDF in doc and its root in node; 1 when the entry
    // has no row or no JDF, 2 when the JDF does not parse.
    virtual CFrameworkError GetTicketNode(std::wstring queueEntryId, JDF::JDFDoc& doc, JDF::JDFNode& node,
                                          std::wstring extra) = 0;
    // A new handle whose node is never null, or null when the entry has no
    // JDF that parses. Give it back with SaveNode; never delete it.
    virtual JDFTicketHandle* GetTicketHandle(std::wstring queueEntryId, std::wstring extra) = 0;
    // Stores the document of the handle's node as the entry's JDF and
    // deletes the handle; true when stored.
    virtual bool SaveNode(JDFTicketHandle* handle) = 0;
};
