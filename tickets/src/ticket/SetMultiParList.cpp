/*
 * Rows enter in two ways. The SetParameter family goes to xSetParameter, which caches the value
 * unless it is a bare pointer, while Merge walks a ticket and its CollectAction callbacks pass
 * values to ySetParameter, which copies only what it must unless full caching is on. Both end in
 * Append, which interns the key, counts the row and drops the built table. Table later flattens
 * the list into one contiguous array with an end row. Rows hold plain pointers into the caches, so
 * both have to be cleared together. The C functions at the end wrap the same object behind a
 * handle.
 */
#include "SetMultiParList.h"

#include "ticket/MathLib.h"
#include "ticket/MultiParList.h"
#include "ticket/TicketFilenames.h"

#include <cstring>
#include <new>

namespace
{
// Types a walk reports with a value worth a row.
bool IsValueType(PARAM_TYPE paramType)
{
    switch (paramType)
    {
    case PT_PVOID:
    case PT_INT:
    case PT_DOUBLE:
    case PT_STRING:
    case PT_BINSTRING:
    case PT_I64:
    case PT_U32:
    case PT_U64:
        return true;
    // PT_NULL and PT_ARRAY end up here, so an array leaves no row of its own; its elements do.
    default:
        return false;
    }
}

// Byte-wise key order; a null key (which ends a table) sorts last.
bool KeyLess(const SETMULTIPAR& a, const SETMULTIPAR& b)
{
    // Two null keys give false both ways round, as the strict ordering needed by list.sort
    // demands. Otherwise bytes decide, so "Z" comes before "a".
    if (a.key == nullptr || b.key == nullptr)
        return a.key != nullptr && b.key == nullptr;
    return std::strcmp(a.key, b.key) < 0;
}

// T must be the type value really points to, since the cast checks nothing; callers pick the cache
// by parameter type.
template <typename T>
const void* Cached(VALCACHE<T>& cache, const void* value)
{
    const T* p = static_cast<const T*>(value);
    return cache(p);
}
} // namespace

SETMULTIPAR_LIST::SETMULTIPAR_LIST(bool fullCaching) : fullyCached(fullCaching)
{
}

SETMULTIPAR_LIST::SETMULTIPAR_LIST(HSTICKET_ACCESS hSTicketAccess, const KEY* partialTable, bool fullCaching)
    : fullyCached(fullCaching)
{
    // The walk ends in ySetParameter, which reads fullyCached, so the flag has to be set before
    // this call.
    Merge(hSTicketAccess, partialTable);
}

SETMULTIPAR_LIST::SETMULTIPAR_LIST(HSTICKET_ACCESS hSTicketAccess, const PARTIAL_MODE& partialMode,
                                   bool fullCaching)
    : fullyCached(fullCaching)
{
    Merge(hSTicketAccess, partialMode);
}

SETMULTIPAR* SETMULTIPAR_LIST::Table(bool sorted)
{
    // alreadySorted holds until the next Append or Clear, so repeated sorted calls return the same
    // table. The first one replaces a table handed out unsorted before, and because it sorts the
    // list itself, later unsorted calls see key order too.
    if (sorted && !alreadySorted)
        tbl.clear();
    if (tbl.empty() && size != 0)
    {
        if (sorted)
        {
            list.sort(KeyLess);
            alreadySorted = true;
        }
        // One slot more for the end row: 3 rows give 4 entries.
        tbl.reserve(size + 1);
        tbl.assign(list.begin(), list.end());
        tbl.push_back(SETMULTIPAR{MULTIPAR_END, PT_NULL, nullptr, 0, false});
    }
    return tbl.empty() ? nullptr : tbl.data();
}

void SETMULTIPAR_LIST::Clear()
{
    keyCache.clear();
    // The copy it pointed to is gone; a later key at the same address must not pass for an
    // interned one in Append.
    lastInterned = nullptr;
    intCache.clear();
    u32Cache.clear();
    i64Cache.clear();
    u64Cache.clear();
    doubleCache.clear();
    stringCache.clear();
    binstringCache.clear();
    size = 0;
    alreadySorted = false;
    list.clear();
    tbl.clear();
}

KEY SETMULTIPAR_LIST::InternKey(const std::string& key)
{
    lastInterned = keyCache[key.c_str()];
    return lastInterned;
}

void SETMULTIPAR_LIST::Append(const SETMULTIPAR& row)
{
    list.push_back(row);
    // Addresses are compared, not texts, and only with the latest interned key. Any other key goes
    // through the cache, even one with the same text.
    if (row.key != lastInterned || row.key == nullptr)
        list.back().key = keyCache[row.key];
    ++size;
    tbl.clear();
    alreadySorted = false;
}

bool SETMULTIPAR_LIST::xSetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    SETMULTIPAR row{key, paramType, value, pos, false};
    switch (paramType)
    {
    case PT_INT:
        row.value = Cached(intCache, value);
        break;
    case PT_DOUBLE:
        // NaN does not compare equal even to itself, so it bypasses the cache lookup and shares
        // one constant.
        if (value != nullptr && MathLib::IsNotANumber(*static_cast<const double*>(value)))
            row.value = &MathLib::NOT_A_DOUBLE_NUMBER;
        else
            row.value = Cached(doubleCache, value);
        break;
    case PT_STRING:
        row.value = stringCache[static_cast<const char*>(value)];
        break;
    case PT_BINSTRING:
    {
        const BIN_STRING* p = static_cast<const BIN_STRING*>(value);
        row.value = binstringCache(p);
        break;
    }
    case PT_I64:
        row.value = Cached(i64Cache, value);
        break;
    case PT_U32:
        row.value = Cached(u32Cache, value);
        break;
    case PT_U64:
        row.value = Cached(u64Cache, value);
        break;
    // A PT_PVOID row keeps the pointer itself as its value, and a PT_NULL row from DelParameter
    // has none, so neither needs a cache.
    default:
        break;
    }
    Append(row);
    return true;
}

bool SETMULTIPAR_LIST::ySetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    // The first element gets POS_NONE, as in NewSetMultipar: elements reported at 0, 1 and 2
    // become rows at POS_NONE, 1 and 2.
    if (pos == 0)
        pos = POS_NONE;
    if (fullyCached)
        return xSetParameter(key, paramType, value, pos);
    // Doubles, strings and 64-bit integers keep the walk's pointer here, so such rows are usable
    // only while the ticket keeps those values.
    SETMULTIPAR row{key, paramType, value, pos, false};
    // The walk hands ints and byte-string views in temporaries.
    if (paramType == PT_INT)
        row.value = Cached(intCache, value);
    else if (paramType == PT_BINSTRING)
    {
        const BIN_STRING* p = static_cast<const BIN_STRING*>(value);
        row.value = binstringCache(p);
    }
    Append(row);
    return true;
}

bool SETMULTIPAR_LIST::SetParameter(KEY key, int val, int pos)
{
    // The address of a parameter is enough, because xSetParameter caches the value before it
    // returns.
    return xSetParameter(key, PT_INT, &val, pos);
}

bool SETMULTIPAR_LIST::SetParameter(KEY key, double val, int pos)
{
    return xSetParameter(key, PT_DOUBLE, &val, pos);
}

bool SETMULTIPAR_LIST::SetParameter(KEY key, const std::string& val, int pos)
{
    return xSetParameter(key, PT_STRING, val.c_str(), pos);
}

bool SETMULTIPAR_LIST::SetParameter(KEY key, const BIN_STRING& val, int pos)
{
    return xSetParameter(key, PT_BINSTRING, &val, pos);
}

bool SETMULTIPAR_LIST::DelParameter(KEY key, int pos)
{
    return xSetParameter(key, PT_NULL, nullptr, pos);
}

bool SETMULTIPAR_LIST::AddParameter(KEY key, const std::string& val)
{
    return xSetParameter(key, PT_STRING, val.c_str(), POS_ADD);
}

bool SETMULTIPAR_LIST::SetVectorParameter(KEY key, const std::vector<std::string>& vec)
{
    // The deletion has to come first. For {"a", "b"} the rows are a PT_NULL at POS_NONE, then "a"
    // and "b" at POS_ADD; the stable sort in Table keeps that order.
    DelParameter(key, POS_NONE);
    for (const std::string& element : vec)
        AddParameter(key, element);
    return true;
}

bool SETMULTIPAR_LIST::SetFilenameVectorParameter(KEY key, const std::vector<std::string>& fvec)
{
    std::vector<std::string> names;
    FilenamesToTicket(names, fvec);
    return SetVectorParameter(key, names);
}

bool SETMULTIPAR_LIST::CollectAction(void* actionContext, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    if (IsValueType(paramType))
        static_cast<SETMULTIPAR_LIST*>(actionContext)->ySetParameter(key, paramType, value, pos);
    return true;
}

// Needs a non-null handle, which both Merge overloads check first.
void SETMULTIPAR_LIST::Walk(HSTICKET_ACCESS hSTicketAccess, PFN_SWALKACTION action, void* context)
{
    hSTicketAccess->pfnSWalkParameter(hSTicketAccess->hSTicket, action, context, "", DEPTH_MAX);
}

void SETMULTIPAR_LIST::Merge(HSTICKET_ACCESS hSTicketAccess, const KEY* partialTable)
{
    if (hSTicketAccess == nullptr)
        return;
    if (partialTable != nullptr && partialTable[0] != nullptr)
    {
        // The collector keeps only a reference to mode, so mode must outlive the walk.
        const PARTIAL_MODE mode(partialTable);
        PARTIAL_COLLECT_ACTION collect(this, mode);
        Walk(hSTicketAccess, &PARTIAL_COLLECT_ACTION::CollectAction, &collect);
        return;
    }
    Walk(hSTicketAccess, &SETMULTIPAR_LIST::CollectAction, this);
}

void SETMULTIPAR_LIST::Merge(HSTICKET_ACCESS hSTicketAccess, const PARTIAL_MODE& partialMode)
{
    if (hSTicketAccess == nullptr)
        return;
    if (partialMode.partial())
    {
        PARTIAL_COLLECT_ACTION collect(this, partialMode);
        Walk(hSTicketAccess, &PARTIAL_COLLECT_ACTION::CollectAction, &collect);
        return;
    }
    Walk(hSTicketAccess, &SETMULTIPAR_LIST::CollectAction, this);
}

// Keys outside the selection are dropped, and the result does not tell whether a row was added.
bool PARTIAL_COLLECT_ACTION::SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    if (PartialMode.multi_contains(key))
        List->ySetParameter(key, paramType, value, pos);
    return true;
}

bool PARTIAL_COLLECT_ACTION::CollectAction(void* actionContext, KEY key, PARAM_TYPE paramType, const void* value,
                                           int pos)
{
    if (IsValueType(paramType))
        static_cast<PARTIAL_COLLECT_ACTION*>(actionContext)->SetParameter(key, paramType, value, pos);
    return true;
}

// The C entries let no exception out: running out of memory is a failure.
PSETMULTIPAR_LIST MultiParListCreate()
{
    // Full caching is off, which does not affect MultiParListSetParameter, as xSetParameter caches
    // regardless.
    return new (std::nothrow) SETMULTIPAR_LIST(false);
}

// Nulling the caller's variable makes a second call with it do nothing.
void MultiParListDestroy(PSETMULTIPAR_LIST* pMultiparList)
{
    if (pMultiparList == nullptr || *pMultiparList == nullptr)
        return;
    delete static_cast<SETMULTIPAR_LIST*>(*pMultiparList);
    *pMultiparList = nullptr;
}

size_t MultiParListSize(PSETMULTIPAR_LIST pMultiparList)
{
    // The end row is not counted, so a table has one entry more than this.
    return pMultiparList == nullptr ? 0 : static_cast<SETMULTIPAR_LIST*>(pMultiparList)->Size();
}

SETMULTIPAR* MultiParListTable(PSETMULTIPAR_LIST pMultiparList, bool sorted)
{
    // Null also stands for an empty list and for a failed build; MultiParListSize tells these
    // apart.
    if (pMultiparList == nullptr)
        return nullptr;
    try
    {
        return static_cast<SETMULTIPAR_LIST*>(pMultiparList)->Table(sorted);
    }
    catch (...)
    {
        return nullptr;
    }
}

bool MultiParListSetParameter(PSETMULTIPAR_LIST pMultiparList, KEY key, PARAM_TYPE paramType, const void* value,
                              int pos)
{
    if (pMultiparList == nullptr)
        return false;
    try
    {
        return static_cast<SETMULTIPAR_LIST*>(pMultiparList)->xSetParameter(key, paramType, value, pos);
    }
    catch (...)
    {
        return false;
    }
}
