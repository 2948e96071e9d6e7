/*
 * Gathers changes for any number of tickets in memory and writes them to a container in a flush.
 * Each type and id has an entry with a working ticket for the new values and two key sets, one for
 * changed and one for deleted keys. Single sets, deletes, vectors and merges all enter through
 * xSetParameter. The flush compares the container's current values with what the entry makes of
 * them and writes only the rows that differ. Tickets still to be created go by temporary ids,
 * which the flush exchanges for real ones that GetActualTicketID then looks up.
 */
#include "ticket/TicketUpdateList.h"

#include "SetMultiParList.h"
#include "TicketUpdateDiff.h"

#include <atomic>

namespace
{
// Shared by every list of the process; lists on several threads each get
// ids of their own.
std::atomic<TICKET_ID> nextID{TICKET_UPDATE_LIST::NEXT_BEGIN};

// Keeps type and array size reports of a walk out of the list, as they carry no value to set.
bool IsScalarType(PARAM_TYPE paramType)
{
    return paramType != PT_NULL && paramType != PT_ARRAY && PARAM_TYPE_Valid(paramType);
}

// The walk of a source ticket into the list, restricted to a key subset
// when the mode is partial.
struct COLLECT
{
    TICKET_UPDATE_LIST& list;
    TICKET_TYPE type;
    TICKET_ID id;
    const PARTIAL_MODE& mode;

    // Going through xSetParameter means that merged values are translated and marked as changed
    // like single sets. The answer is true regardless of its result, so one refused value does not
    // end the walk.
    static bool Action(void* context, KEY key, PARAM_TYPE paramType, const void* value, int pos)
    {
        COLLECT& collect = *static_cast<COLLECT*>(context);
        if (IsScalarType(paramType) && (!collect.mode.partial() || collect.mode.multi_contains(key)))
            collect.list.xSetParameter(collect.type, collect.id, key, paramType, value, pos);
        return true;
    }
};
} // namespace

// Ends the ticket that InsertMap created for the entry.
void TICKET_UPDATE_LIST::ENTRY::destruct()
{
    DestroyTicket(hTicket);
}

TICKET_UPDATE_LIST::TICKET_UPDATE_LIST(HMTICKET_ACCESS original) : originalTicketContainer(original)
{
}

// Hands out the current id and advances the counter in one atomic step. If another thread was
// faster, the exchange fails and reloads id, so following is computed anew in each round. After
// NEXT_END - 1 the counter returns to NEXT_BEGIN, so an id repeats only once the range is used up.
TICKET_ID TICKET_UPDATE_LIST::NextTicketID()
{
    TICKET_ID id = nextID.load();
    TICKET_ID following;
    do
        following = id + 1 >= NEXT_END ? NEXT_BEGIN : id + 1;
    while (!nextID.compare_exchange_weak(id, following));
    return id;
}

bool TICKET_UPDATE_LIST::TICKET_ID_Next(TICKET_ID id)
{
    return id == TI_NEXT || (id >= NEXT_BEGIN && id < NEXT_END);
}

// With a temporary id an invalid type is no error. It becomes -1, also for the caller, so that
// different invalid types with one id lead to the same map entry; the flush later puts in
// defaultTicketType.
bool TICKET_UPDATE_LIST::TicketValid(TICKET_TYPE& type, TICKET_ID id)
{
    if (TICKET_ID_Next(id))
    {
        if (!TICKET_TYPE_Valid(type))
            type = -1;
        return true;
    }
    return TICKET_Valid(type, id);
}

// An entry that exists already is returned as it is, with its earlier changes; only a new one gets
// a ticket.
TICKET_UPDATE_LIST::ENTRY* TICKET_UPDATE_LIST::InsertMap(TICKET_TYPE type, TICKET_ID id)
{
    if (!TicketValid(type, id))
        return nullptr;
    const auto inserted = updateMap.try_emplace(TICKET_TYPE_ID(type, id));
    ENTRY& entry = inserted.first->second;
    if (inserted.second)
    {
        entry.hTicket = CreateTicket(nullptr);
        if (entry.hTicket == nullptr)
        {
            // Takes the new entry out again, so that none stays in the map without a ticket.
            updateMap.erase(inserted.first);
            return nullptr;
        }
    }
    return &entry;
}

// Unlike InsertMap it creates nothing, so queries leave no empty entries for the flush.
TICKET_UPDATE_LIST::ENTRY* TICKET_UPDATE_LIST::FindMap(TICKET_TYPE type, TICKET_ID id)
{
    if (!TicketValid(type, id))
        return nullptr;
    const auto it = updateMap.find(TICKET_TYPE_ID(type, id));
    return it == updateMap.end() ? nullptr : &it->second;
}

bool TICKET_UPDATE_LIST::EraseMap(TICKET_TYPE type, TICKET_ID id)
{
    return TicketValid(type, id) && updateMap.erase(TICKET_TYPE_ID(type, id)) != 0;
}

bool TICKET_UPDATE_LIST::xSetParameter(TICKET_TYPE type, TICKET_ID id, KEY key, PARAM_TYPE paramType,
                                       const void* value, int pos)
{
    try
    {
        // Declared out here because value may point into it until the set at the end.
        std::string translation;
        if (paramType == PT_STRING && pfnTranslate != nullptr)
        {
            switch (pfnTranslate(translateContext, translation, static_cast<const char*>(value)))
            {
            case TRANSLATION_DONE:
                value = translation.c_str();
                break;
            case TRANSLATION_FAIL:
                // Nothing has been recorded yet, so a failed translation leaves the list
                // unchanged.
                return false;
            default:
                break;
            }
        }
        if (key == nullptr)
            return false;
        ENTRY* entry = InsertMap(type, id);
        if (entry == nullptr)
            return false;
        // Needed because a removed key leaves no trace in the entry's ticket. Deleting one element
        // marks the key too; the flush then deletes the whole key and merges the shortened array
        // back from the entry.
        if (paramType == PT_NULL && value == nullptr)
            entry->delKeys.insert(key);
        // Only the first change may fetch, as a second fetch would overwrite pending elements.
        // With {a, b, c} in the container, setting x at 1 first brings in all three and then gives
        // {a, x, c}; without the fetch there would be no element 0 before it.
        const bool firstChange = entry->chgKeys.insert(key).second;
        empty = false;
        // The first element-wise change of a key starts from the container's
        // whole current value, so the other elements stay.
        if (pos != POS_NONE && firstChange)
            FetchOriginal(type, id, key, *entry);
        // This is the answer of the entry's own ticket; whether the container takes the value
        // shows only at the flush.
        return static_cast<const STICKET_MODIFY*>(entry->hTicket)->xSetParameter(key, paramType, value, pos);
    }
    catch (...)
    {
        // Memory ran out.
        return false;
    }
}

// Without a container, or without this ticket in it, nothing is fetched and the array starts with
// no elements.
void TICKET_UPDATE_LIST::FetchOriginal(TICKET_TYPE type, TICKET_ID id, KEY key, const ENTRY& entry)
{
    if (originalTicketContainer == nullptr || !TICKET_Valid(type, id))
        return;
    HSTICKET_ACCESS original = static_cast<const MTICKET_READ*>(originalTicketContainer)->OpenTicket(type, id);
    if (original == nullptr)
        return;
    // Restricted to this key, because merging the others would overwrite their pending changes.
    const KEY onlyKey[] = {key, nullptr};
    static_cast<const STICKET_MODIFY*>(entry.hTicket)->Merge(original, onlyKey);
}

bool TICKET_UPDATE_LIST::AddParameter(TICKET_TYPE type, TICKET_ID id, KEY key, const std::string& value)
{
    return xSetParameter(type, id, key, PT_STRING, value.c_str(), POS_ADD);
}

bool TICKET_UPDATE_LIST::DelParameter(TICKET_TYPE type, TICKET_ID id, KEY key, int pos)
{
    return xSetParameter(type, id, key, PT_NULL, nullptr, pos);
}

bool TICKET_UPDATE_LIST::SetVectorParameter(TICKET_TYPE type, TICKET_ID id, KEY key,
                                            const std::vector<std::string>& vec)
{
    // Marks the key as changed, so the adds below do not fetch the container's old elements and
    // the vector replaces them. With an empty vec only the deletion remains.
    DelParameter(type, id, key, POS_NONE);
    for (const std::string& element : vec)
        AddParameter(type, id, key, element);
    return true;
}

bool TICKET_UPDATE_LIST::SetFilenameVectorParameter(TICKET_TYPE type, TICKET_ID id, KEY key,
                                                    const std::vector<std::string>& fvec)
{
    std::vector<std::string> names;
    FilenamesToTicket(names, fvec);
    return SetVectorParameter(type, id, key, names);
}

void TICKET_UPDATE_LIST::Merge(TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS source, const KEY* partialTable)
{
    // A table without keys is treated like null, as no restriction, and does not select nothing.
    const PARTIAL_MODE mode(partialTable != nullptr && partialTable[0] != nullptr ? partialTable : nullptr);
    Merge(type, id, source, mode);
}

void TICKET_UPDATE_LIST::Merge(TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS source,
                               const PARTIAL_MODE& partialMode)
{
    if (source == nullptr)
        return;
    COLLECT collect{*this, type, id, partialMode};
    source->pfnSWalkParameter(source->hSTicket, &COLLECT::Action, &collect, "", DEPTH_MAX);
}

// Looks at pending values only, not at the container. A key with just a pending delete is not
// found here, while ParameterChanged reports it.
bool TICKET_UPDATE_LIST::ParameterExists(TICKET_TYPE type, TICKET_ID id, KEY key)
{
    const ENTRY* entry = key == nullptr ? nullptr : FindMap(type, id);
    return entry != nullptr && static_cast<const STICKET_READ*>(entry->hTicket)->ParameterExists(key, 0);
}

bool TICKET_UPDATE_LIST::ParameterChanged(TICKET_TYPE type, TICKET_ID id, KEY key)
{
    const ENTRY* entry = key == nullptr ? nullptr : FindMap(type, id);
    return entry != nullptr && entry->chgKeys.count(key) != 0;
}

// Settles type and id, which the caller gets back changed, then plays the changes through in
// scratch. With A=1, B=2 in the container and A=1, C=3 pending, scratch goes from {A=1} to {A=1,
// C=3}; the one row C=3 is written, and B, which is not pending, takes no part.
void TICKET_UPDATE_LIST::OneFlushToContainer(const MTICKET_ADMIN& container, size_t* count,
                                             const TICKET_UPDATE_CALLBACK& callback, HSTICKET_ACCESS scratch,
                                             TICKET_TYPE& type, TICKET_ID& id, const ENTRY& entry, bool& success)
{
    if (!TICKET_TYPE_Valid(type))
    {
        const TICKET_TYPE old = type;
        type = defaultTicketType;
        callback(false, old, type);
        if (!TICKET_TYPE_Valid(type))
            return;
    }
    if (TICKET_ID_Next(id))
    {
        // The temporary id is the key under which the new one is recorded. That happens before the
        // validity check, so a failed creation is recorded and reported as well.
        const TICKET_ID temporary = id;
        id = container.CreateNextTicket(type);
        mapTicketIDReassign[temporary] = id;
        callback(true, temporary, id);
    }
    if (!TICKET_ID_Valid(id))
        return;

    // The container's current values of the changed keys against what they
    // become.
    PARTIAL_MODE changedKeys;
    for (const std::string& key : entry.chgKeys)
        changedKeys.insert(key);
    for (const std::string& key : entry.delKeys)
        changedKeys.insert(key);
    const PARTIAL_TABLE keys(changedKeys);
    const STICKET_MODIFY& work = *static_cast<const STICKET_MODIFY*>(scratch);
    // When several tickets are flushed, scratch still holds the values of the previous one.
    work.Clear();
    HSTICKET_ACCESS current = container.OpenTicket(type, id);
    if (current != nullptr)
        work.Assign(current, keys);
    // Has to be taken before the deletes and the merge change scratch.
    SETMULTIPAR_LIST original(scratch, static_cast<const KEY*>(nullptr), true);
    // Deletes come before the merge, so a key that was deleted and then set again ends up with its
    // new value and none of its old elements.
    for (const std::string& key : entry.delKeys)
        work.DelParameter(key.c_str());
    work.Merge(entry.hTicket);
    SETMULTIPAR_LIST changed(scratch, static_cast<const KEY*>(nullptr), true);

    // The rows point into original and changed, so both lists must live until the write below.
    std::vector<SETMULTIPAR> rows = DifferenceRows(original.Table(false), changed.Table(false));
    if (rows.empty())
        return;
    if (count != nullptr)
        *count += rows.size();
    // Added after counting, so count leaves out the end row.
    rows.push_back(SETMULTIPAR{MULTIPAR_END, PT_NULL, nullptr, 0, false});
    // success is raised here and never lowered, so after several tickets it means that at least
    // one write was accepted.
    if (container.SetMultiParameter(type, id, rows.data()) && AnyMultiParameterOk(rows.data()))
        success = true;
}

// Runs flush with a ticket that is destroyed whether flush returns or throws. written is passed by
// reference, so it keeps its value when flush throws halfway.
template <typename FLUSH>
bool TICKET_UPDATE_LIST::WithScratch(FLUSH flush)
{
    HSTICKET_ACCESS scratch = CreateTicket(nullptr);
    if (scratch == nullptr)
        return false;
    bool written = false;
    try
    {
        flush(scratch, written);
    }
    catch (...)
    {
        // Memory ran out: what was written stays written.
    }
    DestroyTicket(scratch);
    return written;
}

bool TICKET_UPDATE_LIST::FlushToContainer(HMTICKET_ACCESS container, size_t* count,
                                          const TICKET_UPDATE_CALLBACK& callback)
{
    // Ids from an earlier flush are forgotten here, so callers must ask GetActualTicketID before
    // the next one.
    mapTicketIDReassign.clear();
    if (count != nullptr)
        *count = 0;
    if (container == nullptr)
        return false;
    if (empty)
        return true;
    const bool success = WithScratch([&](HSTICKET_ACCESS scratch, bool& written) {
        for (const auto& item : updateMap)
        {
            // Copies, because flushing a ticket changes both and the keys of the map must stay as
            // they are.
            TICKET_TYPE type = item.first.ticketType;
            TICKET_ID id = item.first.ticketID;
            OneFlushToContainer(*static_cast<const MTICKET_ADMIN*>(container), count, callback, scratch, type, id,
                                item.second, written);
        }
    });
    // Pending changes are dropped whatever the outcome, while mapTicketIDReassign is kept for
    // GetActualTicketID.
    Clear();
    return success;
}

bool TICKET_UPDATE_LIST::FlushToContainer(HMTICKET_ACCESS container, TICKET_TYPE& type, TICKET_ID& id,
                                          size_t* count, const TICKET_UPDATE_CALLBACK& callback)
{
    // The flush overwrites type and id with the real ones, but the entry is stored under the given
    // ones, which Clear needs at the end.
    const TICKET_TYPE givenType = type;
    const TICKET_ID givenID = id;
    // Forgets this ticket's id only; those of tickets flushed one by one before it stay known.
    mapTicketIDReassign.erase(id);
    if (count != nullptr)
        *count = 0;
    if (!TicketValid(type, id) || container == nullptr)
        return false;
    if (empty)
        return true;
    const bool success = WithScratch([&](HSTICKET_ACCESS scratch, bool& written) {
        const ENTRY* entry = FindMap(type, id);
        if (entry != nullptr)
            OneFlushToContainer(*static_cast<const MTICKET_ADMIN*>(container), count, callback, scratch, type, id,
                                *entry, written);
    });
    Clear(givenType, givenID);
    return success;
}

// actualTicketID is written in either case, with -1 when there is no real id.
bool TICKET_UPDATE_LIST::GetActualTicketID(TICKET_ID& actualTicketID, TICKET_ID pseudoTicketID) const
{
    // A creation that failed recorded -1: it gave no id either.
    const auto it = mapTicketIDReassign.find(pseudoTicketID);
    actualTicketID = it == mapTicketIDReassign.end() || !TICKET_ID_Valid(it->second) ? -1 : it->second;
    return actualTicketID != -1;
}

void TICKET_UPDATE_LIST::Clear()
{
    updateMap.clear();
    empty = true;
}

bool TICKET_UPDATE_LIST::Clear(TICKET_TYPE type, TICKET_ID id)
{
    const bool erased = EraseMap(type, id);
    // Worked out anew, as other tickets may still have changes and a flush writes nothing while
    // empty is true.
    empty = updateMap.empty();
    return erased;
}
