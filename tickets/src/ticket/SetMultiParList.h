#pragma once

// Collects multi-parameter rows, added one by one or gathered from a
// ticket, keeps alive every value they point to and hands out the finished
// table.

#include "ValueCaches.h"
#include "ticket/PartialMode.h"
#include "ticket/TicketTables.h"

#include <list>
#include <string>
#include <vector>

class SETMULTIPAR_LIST
{
public:
    explicit SETMULTIPAR_LIST(bool fullCaching);
    SETMULTIPAR_LIST(HSTICKET_ACCESS hSTicketAccess, const KEY* partialTable, bool fullCaching);
    SETMULTIPAR_LIST(HSTICKET_ACCESS hSTicketAccess, const PARTIAL_MODE& partialMode, bool fullCaching);
    SETMULTIPAR_LIST(const SETMULTIPAR_LIST&) = delete;
    SETMULTIPAR_LIST& operator=(const SETMULTIPAR_LIST&) = delete;

    size_t Size() const { return size; }
    // The table of all rows closed by an end row, in key order when sorted
    // (a stable byte-wise sort); valid until the next add or Clear. Null for
    // an empty list.
    SETMULTIPAR* Table(bool sorted);
    void Clear();

    // The list's own copy of the key; rows given that copy as their key
    // share it instead of copying the key again.
    KEY InternKey(const std::string& key);

    bool SetParameter(KEY key, int val, int pos);
    bool SetParameter(KEY key, double val, int pos);
    bool SetParameter(KEY key, const std::string& val, int pos);
    bool SetParameter(KEY key, const BIN_STRING& val, int pos);
    bool DelParameter(KEY key, int pos);
    bool AddParameter(KEY key, const std::string& val);
    // Applied to a ticket, the key becomes exactly vec (deleted when empty).
    bool SetVectorParameter(KEY key, const std::vector<std::string>& vec);
    bool SetFilenameVectorParameter(KEY key, const std::vector<std::string>& fvec);

    // Gathers the values of a ticket, array elements as positioned rows.
    void Merge(HSTICKET_ACCESS hSTicketAccess, const KEY* partialTable);
    void Merge(HSTICKET_ACCESS hSTicketAccess, const PARTIAL_MODE& partialMode);

    // Adds a row holding a copy of the value.
    bool xSetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    // Adds a gathered row; without full caching only the walk's temporaries
    // are copied and other values point into the source ticket.
    bool ySetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool CollectAction(void* actionContext, KEY key, PARAM_TYPE paramType, const void* value, int pos);

private:
    void Append(const SETMULTIPAR& row);
    void Walk(HSTICKET_ACCESS hSTicketAccess, PFN_SWALKACTION action, void* context);

    STRINGCACHE keyCache;
    KEY lastInterned = nullptr;
    VALCACHE<int> intCache;
    VALCACHE<unsigned int> u32Cache;
    VALCACHE<long long> i64Cache;
    VALCACHE<unsigned long long> u64Cache;
    VALCACHE<double> doubleCache;
    STRINGCACHE stringCache;
    BIN_STRING_CACHE binstringCache;
    size_t size = 0;
    bool alreadySorted = false;
    bool fullyCached;
    std::list<SETMULTIPAR> list;
    std::vector<SETMULTIPAR> tbl;
};

// Walk context of a gathering restricted to part of a ticket.
class PARTIAL_COLLECT_ACTION
{
public:
    PARTIAL_COLLECT_ACTION(SETMULTIPAR_LIST* list, const PARTIAL_MODE& partialMode)
        : List(list), PartialMode(partialMode)
    {
    }
    bool SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool CollectAction(void* actionContext, KEY key, PARAM_TYPE paramType, const void* value, int pos);

private:
    SETMULTIPAR_LIST* List;
    const PARTIAL_MODE& PartialMode;
};
