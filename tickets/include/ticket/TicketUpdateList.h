#pragma once

// Parameter changes for many tickets of a container, collected without
// touching the container and written in one flush: per ticket only the rows
// that differ from what the container holds, in one multi-set. Changes may
// address tickets still to be made, under temporary ids (-9999..-2000, or
// TI_NEXT); the flush makes them and reports the real ids. A list belongs
// to one thread at a time.

#include "ticket/MTicketAccessApi.h"
#include "ticket/PartialMode.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Told of every identity change of a flush: mode false with the old and new
// type when the default type replaced an entry's type, mode true with the
// temporary and the real id when a ticket was made.
struct TICKET_UPDATE_CALLBACK
{
    void (*pFn)(void* pContext, bool mode, int oldVal, int newVal) = nullptr;
    void* pContext = nullptr;

    void operator()(bool mode, int oldVal, int newVal) const
    {
        if (pFn != nullptr)
            pFn(pContext, mode, oldVal, newVal);
    }
};

class TICKET_UPDATE_LIST
{
public:
    enum TRANSLATION_RESULT
    {
        TRANSLATION_SAME = 0, // store the value as given
        TRANSLATION_DONE = 1, // store the translation instead
        TRANSLATION_FAIL = 2, // refuse the change
    };
    typedef TRANSLATION_RESULT (*PFN_TRANSLATE)(void* context, std::string& translation, const char* value);

    static const TICKET_ID NEXT_BEGIN = -9999;
    static const TICKET_ID NEXT_END = -1999;

    // The changes of one ticket, applied as they come to a memory ticket of
    // the entry's own. A copy is an empty entry.
    struct ENTRY
    {
        std::set<std::string> delKeys;
        std::set<std::string> chgKeys;
        HSTICKET_ACCESS hTicket = nullptr;

        ENTRY() = default;
        ENTRY(const ENTRY&) {}
        ENTRY& operator=(const ENTRY&) = delete;
        ~ENTRY() { destruct(); }
        void destruct();
    };

    // original: where the current value of an array is fetched before its
    // first element-wise change; may be null.
    explicit TICKET_UPDATE_LIST(HMTICKET_ACCESS original);
    TICKET_UPDATE_LIST(const TICKET_UPDATE_LIST&) = delete;
    TICKET_UPDATE_LIST& operator=(const TICKET_UPDATE_LIST&) = delete;

    void SetDefaultTicketType(TICKET_TYPE type) { defaultTicketType = type; }
    void SetOriginalContainer(HMTICKET_ACCESS original) { originalTicketContainer = original; }
    void SetTranslation(PFN_TRANSLATE translate, void* context)
    {
        pfnTranslate = translate;
        translateContext = context;
    }

    bool xSetParameter(TICKET_TYPE type, TICKET_ID id, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    bool AddParameter(TICKET_TYPE type, TICKET_ID id, KEY key, const std::string& value);
    bool DelParameter(TICKET_TYPE type, TICKET_ID id, KEY key, int pos = POS_NONE);
    // The key becomes exactly the strings given.
    bool SetVectorParameter(TICKET_TYPE type, TICKET_ID id, KEY key, const std::vector<std::string>& vec);
    bool SetFilenameVectorParameter(TICKET_TYPE type, TICKET_ID id, KEY key, const std::vector<std::string>& fvec);
    // Collects every value of another ticket, or those of a key subset.
    void Merge(TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS source, const KEY* partialTable);
    void Merge(TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS source, const PARTIAL_MODE& partialMode);

    bool ParameterExists(TICKET_TYPE type, TICKET_ID id, KEY key);
    bool ParameterChanged(TICKET_TYPE type, TICKET_ID id, KEY key);
    bool IsEmpty() const { return empty; }

    // Writes every entry and clears the list; true when at least one ticket
    // took at least one row.
    bool FlushToContainer(HMTICKET_ACCESS container, size_t* count, const TICKET_UPDATE_CALLBACK& callback);
    // Writes the entry of one ticket and drops it; type and id receive the
    // identity written (the default type, the id made).
    bool FlushToContainer(HMTICKET_ACCESS container, TICKET_TYPE& type, TICKET_ID& id, size_t* count,
                          const TICKET_UPDATE_CALLBACK& callback);
    // The real id the last flush gave a temporary id; -1 and false for none.
    bool GetActualTicketID(TICKET_ID& actualTicketID, TICKET_ID pseudoTicketID) const;

    void Clear();
    bool Clear(TICKET_TYPE type, TICKET_ID id);

    // A new temporary id, shared by every list of the process.
    static TICKET_ID NextTicketID();
    static bool TICKET_ID_Next(TICKET_ID id);

private:
    // Accepts a valid identity and a to-be-made id (whose invalid type
    // becomes -1, so that its changes meet in one entry).
    static bool TicketValid(TICKET_TYPE& type, TICKET_ID id);
    ENTRY* InsertMap(TICKET_TYPE type, TICKET_ID id);
    ENTRY* FindMap(TICKET_TYPE type, TICKET_ID id);
    bool EraseMap(TICKET_TYPE type, TICKET_ID id);
    void FetchOriginal(TICKET_TYPE type, TICKET_ID id, KEY key, const ENTRY& entry);
    // Runs flush(scratch memory ticket, written) and reports written; false
    // when no scratch ticket can be made.
    template <typename FLUSH>
    bool WithScratch(FLUSH flush);
    void OneFlushToContainer(const MTICKET_ADMIN& container, size_t* count, const TICKET_UPDATE_CALLBACK& callback,
                             HSTICKET_ACCESS scratch, TICKET_TYPE& type, TICKET_ID& id, const ENTRY& entry,
                             bool& success);

    std::map<TICKET_TYPE_ID, ENTRY> updateMap;
    std::map<TICKET_ID, TICKET_ID> mapTicketIDReassign;
    bool empty = true;
    TICKET_TYPE defaultTicketType = -1;
    PFN_TRANSLATE pfnTranslate = nullptr;
    void* translateContext = nullptr;
    HMTICKET_ACCESS originalTicketContainer;
};
