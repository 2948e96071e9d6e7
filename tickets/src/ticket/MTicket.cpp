/*
 * Keeps one id-ordered map of tickets per type and the calls that create, find, walk, retain and
 * delete its entries. TicketsMutex guards each map and is held just for the lookup or change; a
 * second mutex per type and id, from MutexMaps, covers work on the ticket itself. The static entry
 * points go through the container's own function table, so a concrete container's slots do the
 * work. Walks and bulk operations run over a copied id list, and failures there are logged through
 * LoggerCallback.
 */
#include "MTicket.h"

#include "SetMultiParList.h"
#include "ticket/STicket.h"

#include <algorithm>

const MTICKET_INSTANCE MTicketInstance(&MTICKET::CreateL, &MTICKET::CreateC, &MTICKET::Destroy);
const HMTICKET_INSTANCE hMTicketInstance = &MTicketInstance;

// An entry holds a raw owning pointer, so a copied ticket would be destroyed twice; just empty
// entries may be copied. The copy starts with RetainCounter 1 and PendingDelete false, whatever
// the source had.
MTICKET::TICKET_ENTRY::TICKET_ENTRY(const TICKET_ENTRY& arg)
{
    if (arg.hSTicketAccess != nullptr)
        throw ILL_OP("TICKET_ENTRY(TICKET_ENTRY &arg ta)");
    if (arg.hSTicketServerAccess != nullptr)
        throw ILL_OP("TICKET_ENTRY(TICKET_ENTRY &arg tsa)");
}

// The ticket held here is destroyed before the source is examined, so it is gone even when the
// throw follows. RetainCounter and PendingDelete keep this entry's values.
MTICKET::TICKET_ENTRY& MTICKET::TICKET_ENTRY::operator=(const TICKET_ENTRY& arg)
{
    STICKET::Destroy(hSTicketAccess);
    hSTicketServerAccess = nullptr;
    if (arg.hSTicketAccess != nullptr)
        throw ILL_OP("TICKET_ENTRY& operator=(const TICKET_ENTRY &arg)");
    return *this;
}

MTICKET::TICKET_ENTRY::~TICKET_ENTRY()
{
    STICKET::Destroy(hSTicketAccess);
}

// MutexMaps keeps a reference to LoggerCallback, which is declared before it and so is constructed
// first. WrapAround has no initializer of its own and must be set here.
MTICKET::MTICKET() : MutexMaps(LoggerCallback)
{
    for (bool& wrapped : WrapAround)
        wrapped = false;
}

MTICKET::~MTICKET()
{
    KillNotification(NI_ALL);
    // Tickets go first: a ticket file may still encode its strings through
    // the folder variables while it saves.
    for (auto& tickets : Tickets)
        tickets.clear();
    delete pclFolderVariables;
}

void MTICKET::Destroy(HMTICKET_ACCESS& hMTicketAccess)
{
    if (hMTicketAccess == nullptr)
        return;
    // The container pointer is read from the table before the handle is nulled. The delete goes
    // through the virtual destructor, so the concrete container is torn down too.
    HMTICKET container = hMTicketAccess->hMTicket;
    hMTicketAccess = nullptr;
    delete container;
}

HSTICKET_ACCESS MTICKET::CreateTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                      const KEY* partialTable)
{
    if (hMTicket == nullptr)
        return nullptr;
    try
    {
        // Create and open are two separate calls with no lock held across them, so a ticket
        // deleted in between gives null.
        HMTICKET_ACCESS table = hMTicket->GetInterface();
        if (!table->pfnMOperation(hMTicket, ticketType, ticketID, MTICKET_OP_CREATE, const_cast<KEY*>(partialTable)))
            return nullptr;
        HSTICKET_ACCESS ticket = nullptr;
        return table->pfnMOperation(hMTicket, ticketType, ticketID, MTICKET_OP_OPEN, &ticket) ? ticket : nullptr;
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::CreateTicket(%d, %d) catch(...)", ticketType, ticketID);
        return nullptr;
    }
}

HSTICKET_ACCESS MTICKET::CreateNextTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID* pTicketID)
{
    if (hMTicket == nullptr)
        return nullptr;
    TICKET_ID ownID = TI_NONE;
    // Without a caller's variable the id goes to a local one, since the open below needs it either
    // way. Presetting TI_NONE keeps a stale id from surviving a failed create.
    TICKET_ID& ticketID = pTicketID != nullptr ? *pTicketID : ownID;
    ticketID = TI_NONE;
    try
    {
        HMTICKET_ACCESS table = hMTicket->GetInterface();
        if (!table->pfnMOperation(hMTicket, ticketType, TI_NEXT, MTICKET_OP_CREATE_NEXT, &ticketID))
            return nullptr;
        HSTICKET_ACCESS ticket = nullptr;
        // If the open fails, null is returned although ticketID may already hold the new id.
        return table->pfnMOperation(hMTicket, ticketType, ticketID, MTICKET_OP_OPEN, &ticket) ? ticket : nullptr;
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::CreateNextTicket(%d) catch(...)", ticketType);
        return nullptr;
    }
}

SysLib::MUTEX_INSTANCE& MTICKET::GetMutexInstance(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    return MutexMaps.GetMutexInstance(ticketType, ticketID);
}

HSTICKET_ACCESS MTICKET::OpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    // The type's lock is already released when the handle is read; that lock alone does not keep
    // the ticket alive.
    const TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    return entry == nullptr ? nullptr : entry->hSTicketAccess;
}

MTICKET::TICKET_ENTRY& MTICKET::DoCreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    // Subscripting returns an existing entry or inserts a default one. The reference outlives the
    // lock because map nodes do not move when others are added or removed. The type must be valid,
    // as it indexes the array unchecked.
    return Tickets[ticketType][ticketID];
}

TICKET_ID MTICKET::DoCreateNextTicket(TICKET_TYPE ticketType, SysLib::MUTEX_LOCK*& pLock)
{
    // The lock spans both search and insertion, so two callers cannot be given the same id.
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    const TICKET_ID ticketID = FindNextTicketID(ticketType);
    if (ticketID == TI_NONE)
        return TI_NONE;
    // The ticket's mutex is locked before the entry exists, so whoever takes that mutex next waits
    // until the caller has deleted pLock. When no id is free, pLock is left untouched.
    pLock = new SysLib::MUTEX_LOCK(GetMutexInstance(ticketType, ticketID));
    // The bare subscript inserts an entry with a null ticket. That reserves the id while
    // OpenTicket still answers null for it.
    Tickets[ticketType][ticketID];
    return ticketID;
}

// Never inserts, and returns an entry even while its ticket is null. The pointer stays usable
// until that entry is deleted.
MTICKET::TICKET_ENTRY* MTICKET::DoOpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    if (!TICKET_Valid(ticketType, ticketID))
        return nullptr;
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    const auto it = Tickets[ticketType].find(ticketID);
    return it == Tickets[ticketType].end() ? nullptr : &it->second;
}

void MTICKET::DoDeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    // The entry leaves the table under the type's lock; its ticket is
    // destroyed after the lock is released.
    std::map<TICKET_ID, TICKET_ENTRY>::node_type removed;
    // Locals are destroyed in reverse order, so this lock must be declared after the node to be
    // released first. Extracting an absent id gives an empty node and nothing happens.
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    removed = Tickets[ticketType].extract(ticketID);
}

// Takes no lock itself; the caller must hold the type's TicketsMutex, as DoCreateNextTicket does.
TICKET_ID MTICKET::FindNextTicketID(TICKET_TYPE ticketType)
{
    const std::map<TICKET_ID, TICKET_ENTRY>& tickets = Tickets[ticketType];
    if (tickets.empty())
        return TI_BEGIN;
    if (!WrapAround[ticketType])
    {
        // Gaps are ignored at this stage: with TI_BEGIN and TI_BEGIN + 4 in use, the result is
        // TI_BEGIN + 5.
        const TICKET_ID next = tickets.rbegin()->first + 1;
        if (next < TI_END)
            return next;
        WrapAround[ticketType] = true;
    }
    // Once the last id was handed out, the lowest free id is taken.
    TICKET_ID next = TI_BEGIN;
    // Keys come in ascending order, so the first mismatch is a gap: TI_BEGIN, TI_BEGIN + 1 and
    // TI_BEGIN + 3 give TI_BEGIN + 2. A full range leaves next at TI_END and yields TI_NONE.
    for (const auto& item : tickets)
    {
        if (item.first != next)
            break;
        ++next;
    }
    return next < TI_END ? next : TI_NONE;
}

bool MTICKET::RetainCounterOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, int& delta)
{
    // The change is saved and delta zeroed at once, so every early return reports 0. True with
    // delta 0 therefore tells that deletion was already pending.
    const int change = delta;
    delta = 0;
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    const auto it = Tickets[ticketType].find(ticketID);
    if (it == Tickets[ticketType].end())
        return false;
    TICKET_ENTRY& entry = it->second;
    if (entry.PendingDelete)
        return true;
    // The sums below are done in long long, so neither the unsigned counter nor a large change can
    // wrap. From 990, +20 gives 1000, the cap.
    const unsigned int before = entry.RetainCounter;
    const long long cap = 1000;
    // A decrease at counter 1 marks the entry for deletion and leaves the counter alone. A larger
    // decrease stops at 1: 5 with -9 becomes 1 and is not marked, so one more decrease is needed.
    // A change of 0 just reads the counter.
    if (change > 0)
        entry.RetainCounter = static_cast<unsigned int>(std::min<long long>(cap, static_cast<long long>(before) + change));
    else if (change < 0 && before < 2)
        entry.PendingDelete = true;
    else if (change < 0)
        entry.RetainCounter = static_cast<unsigned int>(std::max<long long>(1, static_cast<long long>(before) + change));
    delta = static_cast<int>(before);
    return true;
}

std::set<TICKET_ID> MTICKET::TicketIDs(TICKET_TYPE ticketType)
{
    std::set<TICKET_ID> ids;
    SysLib::MUTEX_LOCK lock(TicketsMutex[ticketType]);
    // The map is ascending, so the end hint makes each insertion constant time.
    for (const auto& item : Tickets[ticketType])
        ids.insert(ids.end(), item.first);
    return ids;
}

bool MTICKET::CollectMutexMapGarbage(unsigned int age)
{
    for (TICKET_TYPE type = TT_BEGIN; type < TT_END; ++type)
        CollectMutexMapGarbage(type, age);
    return true;
}

bool MTICKET::CollectMutexMapGarbage(TICKET_TYPE ticketType, unsigned int age)
{
    if (!TICKET_TYPE_Valid(ticketType))
        return true;
    // The id set is a copy; the type's lock is free again before the mutex map is worked on.
    MutexMaps.CollectGarbage(ticketType, TicketIDs(ticketType), age);
    return true;
}

bool MTICKET::WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext)
{
    return WalkAllTypes(pfnManAction, tactionContext, true);
}

bool MTICKET::WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType)
{
    return WalkTickets(pfnManAction, tactionContext, ticketType, true);
}

bool MTICKET::WalkTicketsNoLock(PFN_MWALKACTION pfnManAction, void* tactionContext)
{
    return WalkAllTypes(pfnManAction, tactionContext, false);
}

bool MTICKET::WalkTicketsNoLock(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType)
{
    return WalkTickets(pfnManAction, tactionContext, ticketType, false);
}

bool MTICKET::WalkAllTypes(PFN_MWALKACTION pfnManAction, void* tactionContext, bool lockAction)
{
    if (pfnManAction == nullptr)
        return false;
    // An action that returns false ends just the walk of its type; the following types are still
    // walked.
    for (TICKET_TYPE type = TT_BEGIN; type < TT_END; ++type)
        WalkTickets(pfnManAction, tactionContext, type, lockAction);
    return true;
}

// True means the walk was carried out, even if the action stopped it early. Only a null action or
// an invalid type gives false.
bool MTICKET::WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType,
                          bool lockAction)
{
    if (pfnManAction == nullptr || !TICKET_TYPE_Valid(ticketType))
        return false;
    // Ids are copied first, so the type's map is never locked while a
    // ticket is called; tickets that vanish meanwhile are skipped.
    for (TICKET_ID ticketID : TicketIDs(ticketType))
    {
        HSTICKET_ACCESS ticket = nullptr;
        {
            SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
            ticket = OpenTicket(ticketType, ticketID);
            // With lockAction the action runs inside this scope; the break and the continue both
            // act on the id loop and release the mutex on the way out.
            if (lockAction)
            {
                if (ticket != nullptr && !pfnManAction(tactionContext, ticketType, ticketID, ticket))
                    break;
                continue;
            }
        }
        // Reached only without lockAction: the mutex covered the lookup and was released at the
        // brace above.
        if (ticket != nullptr && !pfnManAction(tactionContext, ticketType, ticketID, ticket))
            break;
    }
    return true;
}

bool MTICKET::MergeInto(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, HSTICKET_ACCESS hSTicketSrc,
                        const KEY* partialTable, bool clear, const char* failureText)
{
    if (hMTicket == nullptr || hSTicketSrc == nullptr || !TICKET_Valid(ticketType, ticketID))
        return false;
    try
    {
        HMTICKET_ACCESS self = hMTicket->GetInterface();
        // The source is read before the clear, which would otherwise empty it when source and
        // target are the same ticket.
        SETMULTIPAR_LIST values(hSTicketSrc, partialTable, false);
        // Clear and set are separate operations, so a set that fails leaves the ticket cleared.
        if (clear && !self->pfnMOperation(hMTicket, ticketType, ticketID, STICKET_OP_CLEAR, nullptr))
            return false;
        return self->pfnMSetMultiPar(hMTicket, ticketType, ticketID, values.Table(false));
    }
    catch (...)
    {
        hMTicket->Log(0, failureText, ticketType, ticketID);
        return false;
    }
}

bool MTICKET::WalkTicketOperation(void* tactionContext, TICKET_TYPE, TICKET_ID, HSTICKET_ACCESS hSTicketAccess)
{
    TICKET_OPERATION& walk = *static_cast<TICKET_OPERATION*>(tactionContext);
    if (hSTicketAccess->pfnSOperation(hSTicketAccess->hSTicket, walk.operation, walk.option))
        return true;
    walk.success = false;
    return false;
}

bool MTICKET::OperateOnAll(TICKET_TYPE ticketType, STICKET_OP operation, void* option, bool lockAction)
{
    // The walk's own result is ignored and success starts true, so an empty or invalid type
    // succeeds. If the second of three tickets fails, the third is skipped, and under TT_ALL the
    // later types still run, but the result is false.
    TICKET_OPERATION walk{operation, option, true};
    if (ticketType == TT_ALL)
        WalkAllTypes(&WalkTicketOperation, &walk, lockAction);
    else
        WalkTickets(&WalkTicketOperation, &walk, ticketType, lockAction);
    return walk.success;
}

STICKET_WHOAMI MTICKET::NewTicketIdentity(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    pclFOLDER_VARIABLES folders = ticketType == 0 && ticketID == 0 ? nullptr : pclFolderVariables;
    if (folders != nullptr && !folders->IsEnabled())
        folders = nullptr;
    // The mutex is heap-allocated, so its address holds while the map grows. An invalid pair makes
    // GetMutexInstance throw, and no identity is returned.
    return STICKET_WHOAMI(this, ticketType, ticketID, folders, &GetMutexInstance(ticketType, ticketID));
}

bool MTICKET::AnswerContainerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation,
                                       void* option)
{
    // These two codes come before the null check because existence needs no option and a null
    // option resets the logger.
    if (operation == MTICKET_OP_EXIST)
        return OpenTicket(ticketType, ticketID) != nullptr;
    if (operation == MTICKET_OP_SET_LOGGER)
        return SetLogger(option);
    if (option == nullptr)
        return false;
    switch (operation)
    {
    case MTICKET_OP_OPEN:
        *static_cast<HSTICKET_ACCESS*>(option) = OpenTicket(ticketType, ticketID);
        return *static_cast<HSTICKET_ACCESS*>(option) != nullptr;
    case MTICKET_OP_RETAIN:
        return RetainCounterOperation(ticketType, ticketID, *static_cast<int*>(option));
    case MTICKET_OP_FOLDERVAR:
        *static_cast<pclFOLDER_VARIABLES*>(option) = pclFolderVariables;
        return true;
    case MTICKET_OP_GETINSTANCE:
        *static_cast<HMTICKET_INSTANCE*>(option) = hMTicketInstance;
        return true;
    case MTICKET_OP_COLLECT_GARBAGE:
    {
        const unsigned int age = *static_cast<unsigned int*>(option);
        return ticketType == TT_ALL ? CollectMutexMapGarbage(age) : CollectMutexMapGarbage(ticketType, age);
    }
    // False also stands for a code not handled here, so a caller cannot tell it from a failed
    // operation.
    default:
        return false;
    }
}

bool MTICKET::SetLogger(void* option)
{
    // Assigned in place, so the reference held by MutexMaps sees the new hooks as well.
    LoggerCallback = option == nullptr ? MTICKET_OPTION_SET_LOGGER()
                                       : *static_cast<const MTICKET_OPTION_SET_LOGGER*>(option);
    return true;
}

void MTICKET::Log(unsigned int uLogCode, const char* pszFormatString, ...)
{
    va_list args;
    va_start(args, pszFormatString);
    VLog(uLogCode, pszFormatString, args);
    va_end(args);
}

void MTICKET::VLog(unsigned int uLogCode, const char* pszFormatString, va_list args)
{
    if (LoggerCallback.pfnCVLog != nullptr)
        LoggerCallback.pfnCVLog(LoggerCallback.pClass, uLogCode, pszFormatString, args);
}

// Without this hook the answer is false, yet VLog does not ask it and still passes messages on.
bool MTICKET::IsLogged(unsigned int uLogCode)
{
    return LoggerCallback.pfnCIsLogged != nullptr && LoggerCallback.pfnCIsLogged(LoggerCallback.pClass, uLogCode);
}
