/*
 * Implements the common parts of a ticket: creation and destruction, the mutex, merging of values,
 * answers to slot operations and the lock table. A ticket without a container owns its mutex,
 * while one inside a container borrows the mutex its whoami brought. MergeTicket collects from the
 * source first and then writes through the target's own slots. TICKETLOCKS stands apart from the
 * rest and keeps an owner and a nesting count per slot.
 */
#include "ticket/STicket.h"

#include "SetMultiParList.h"
#include "SysLib.h"

const STICKET_INSTANCE STicketInstance(&STICKET::Create, &STICKET::Destroy);
const HSTICKET_INSTANCE hSTicketInstance = &STicketInstance;

STICKET::STICKET(const STICKET_WHOAMI& whoami) : WhoAmI(whoami)
{
    if (WhoAmI.hMTicket == nullptr)
        WhoAmI.pMutex = new SysLib::MUTEX_INSTANCE();
}

STICKET::~STICKET()
{
    // The constructor's test decides ownership again here, so hMTicket must not change during the
    // ticket's life; otherwise the mutex leaks or a borrowed one is deleted.
    if (WhoAmI.hMTicket == nullptr)
        delete WhoAmI.pMutex;
}

HSTICKET_NOTIFICATION STICKET::GetServerInterface()
{
    return nullptr;
}

HSTICKET_ACCESS STICKET::Create(const char* filename)
{
    return CCreate(filename, STICKET_WHOAMI(nullptr, TT_SINGLE, TI_SINGLE, nullptr, nullptr));
}

HSTICKET_ACCESS STICKET::CCreate(const char* filename, const STICKET_WHOAMI& whoami)
{
    return filename != nullptr ? PCreate(filename, whoami) : PCreate(whoami);
}

void STICKET::Destroy(HSTICKET_ACCESS& ticketif)
{
    if (ticketif == nullptr)
        return;
    // The handle is read before the caller's pointer is cleared, and that pointer is already null
    // when the destructor runs.
    HSTICKET ticket = ticketif->hSTicket;
    ticketif = nullptr;
    delete ticket;
}

SysLib::MUTEX_INSTANCE& STICKET::GetMutexInstance()
{
    if (WhoAmI.pMutex == nullptr)
        throw "STICKET::GetMutexInstance !WhoAmI.pMutex";
    return *WhoAmI.pMutex;
}

void STICKET::Log(unsigned int uLogCode, const char* pszFormatString, ...)
{
    va_list args;
    va_start(args, pszFormatString);
    VLog(uLogCode, pszFormatString, args);
    va_end(args);
}

bool STICKET::MergeTicket(HSTICKET hSTicket, HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear)
{
    if (hSTicket == nullptr || hSTicketSrc == nullptr)
        return false;
    try
    {
        HSTICKET_ACCESS self = hSTicket->GetInterface();
        // Built before the clear, so an exception while collecting leaves the target uncleared.
        SETMULTIPAR_LIST values(hSTicketSrc, partialTable, false);
        // A failed clear stops the merge. After a good one, an empty selection still returns true
        // and leaves the ticket cleared.
        if (clear && !self->pfnSOperation(self->hSTicket, STICKET_OP_CLEAR, nullptr))
            return false;
        SETMULTIPAR* table = values.Table(false);
        // Nothing selected is nothing to write, not a failure.
        if (table == nullptr)
            return true;
        return self->pfnSSetMultiPar(self->hSTicket, table);
    }
    catch (...)
    {
        hSTicket->Log(0, "STICKET::MergeTicket(%d, %d) catch(...)", hSTicket->GetTicketType(),
                      hSTicket->GetTicketID());
        return false;
    }
}

// The real type behind option depends on operation, so the caller must pass a pointer of exactly
// the type each case casts to.
bool STICKET::AnswerOperation(STICKET_OP operation, void* option)
{
    if (option == nullptr)
        return false;
    switch (operation)
    {
    case STICKET_OP_SIZE:
    case STICKET_OP_CACHED_SIZE:
        *static_cast<unsigned int*>(option) = static_cast<unsigned int>(Root.Size());
        return true;
    case STICKET_OP_NOTIFICATION:
        return FlushToNotification(*static_cast<NOTIFICATION_ID*>(option));
    case STICKET_OP_DEL_NOTIF:
        // Adds to the caller's counter instead of setting it, so the caller must initialise it.
        ++*static_cast<int*>(option);
        return true;
    case STICKET_OP_FOLDERVAR:
        *static_cast<pclFOLDER_VARIABLES*>(option) = WhoAmI.pclFolderVariables;
        return true;
    case STICKET_OP_WHOAMI2:
        *static_cast<STICKET_OPTION_WHOAMI*>(option) =
            STICKET_OPTION_WHOAMI{GetContainerInterface(), WhoAmI.ticketType, WhoAmI.ticketID};
        return true;
    case STICKET_OP_GETINSTANCE:
        *static_cast<HSTICKET_INSTANCE*>(option) = hSTicketInstance;
        return true;
    default:
        // STICKET_OP_CLOSE_NOTIF, STICKET_OP_WHOAMI_XXX and anything outside
        // the slot operations.
        return false;
    }
}

TICKETLOCKS::TICKETLOCKS()
{
    for (TICKETLOCK_ID id = TLI_BEGIN; id < TLI_END; ++id)
        Free(id);
}

void TICKETLOCKS::Free(TICKETLOCK_ID id)
{
    locks[id] = TLO_NONE;
    counts[id] = 0;
}

bool TICKETLOCKS::ReleaseAll(TICKETLOCK_OWNER* owner)
{
    const bool clearAll = *owner == TLO_CLEAR;
    bool released = false;
    bool allFree = true;
    for (TICKETLOCK_ID id = TLI_BEGIN; id < TLI_END; ++id)
    {
        if (locks[id] != TLO_NONE && (clearAll || locks[id] == *owner))
        {
            Free(id);
            released = true;
        }
        allFree = allFree && locks[id] == TLO_NONE;
    }
    // Clearing succeeds even when no slot was held.
    if (clearAll)
        return true;
    // *owner becomes TLO_NONE only when no slot is held by anyone; otherwise it keeps the caller's
    // owner.
    if (allFree)
        *owner = TLO_NONE;
    return released;
}

// Slot rules: TLI_ALL releases every slot of *owner (every slot at all for
// TLO_CLEAR); TLO_CLEAR releases a slot whoever holds it; a slot held by
// another owner refuses and reports that holder in *owner; a lock takes a
// free slot or counts up the caller's own; a release counts down and
// reports the owner left (TLO_NONE once free).
bool TICKETLOCKS::Operation(TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lock)
{
    // TLI_ALL only releases; a lock of all slots at once is refused.
    if (id == TLI_ALL)
        return !lock && owner != nullptr && ReleaseAll(owner);
    if (id < TLI_BEGIN || id >= TLI_END || owner == nullptr)
        return false;
    if (*owner == TLO_CLEAR)
    {
        if (lock)
            return false;
        Free(id);
        return true;
    }
    if (locks[id] != TLO_NONE && locks[id] != *owner)
    {
        *owner = locks[id];
        return false;
    }
    if (lock)
    {
        if (locks[id] == TLO_NONE)
        {
            locks[id] = *owner;
            counts[id] = 1;
        }
        else
            ++counts[id];
        return true;
    }
    // Two locks need two releases: the count goes 2, 1, 0 and only then is the slot free. The
    // first test keeps a free slot's count from dropping below zero; releasing such a slot still
    // returns true.
    if (locks[id] != TLO_NONE && --counts[id] == 0)
        locks[id] = TLO_NONE;
    *owner = locks[id];
    return true;
}
