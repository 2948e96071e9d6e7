/*
 * Implements the container that owns its tickets and keeps the persistent ones in XML files. The
 * constructor reads the type list, finds the matching files and creates a ticket for each, the
 * system ticket first. Afterwards calls from the application and from connected clients arrive at
 * the same static functions, which pass operations to SOperation or MOperation and work on single
 * tickets under their mutex. A retain counter decides when a ticket is really deleted.
 * TicketFileName and the two Extract functions have to agree on the file name's layout, or stored
 * tickets would not be found at the next start.
 */
#include "MTicketLocal.h"

#include "MTicketValueSlots.h"
#include "ticket/FolderVariables.h"
#include "ticket/STicket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
struct LOCAL_SLOTS_KIND
{
    static constexpr const char* Name = "MTICKET_LOCAL";
    // Writes hold the ticket's mutex here, unlike in the client container, which has to wait for
    // an echo.
    static constexpr bool LockWrites = true;
};
typedef MTICKET_VALUE_SLOTS<LOCAL_SLOTS_KIND> LOCAL_SLOTS;

const char SYSTEM_TICKET_FILE[] = "SYS_0000.xml";

// A decimal int at the start of text (after blanks), as "%d" reads it; -1
// when there is none or it does not fit.
int ReadDecimal(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on failure but does not reset it on success, so an old ERANGE would be
    // taken for an overflow.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // The limits are tested separately because long can be wider than 32 bits. "0042" gives 42, as
    // base 10 ignores leading zeros, "12ab" gives 12, and "abc" gives -1.
    if (end == start || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return -1;
    return static_cast<int>(value);
}

// What one release over many tickets collects: free starts true and falls at the first ticket that
// still has an owner, success starts false and rises at the first release that worked.
struct TICKET_LOCK
{
    TICKETLOCK_ID id;
    TICKETLOCK_OWNER owner;
    bool free;
    bool success;
};

bool WalkTicketUnlock(void* tactionContext, TICKET_TYPE, TICKET_ID, HSTICKET_ACCESS hSTicketAccess)
{
    TICKET_LOCK& walk = *static_cast<TICKET_LOCK*>(tactionContext);
    // Each ticket gets a fresh copy of the requested owner, because the lock call may change it
    // and the next ticket must not see that change.
    TICKETLOCK_OWNER owner = walk.owner;
    if (hSTicketAccess->pfnSLock(hSTicketAccess->hSTicket, walk.id, &owner, false))
        walk.success = true;
    if (owner != TLO_NONE)
        walk.free = false;
    // A refused release does not end the walk; the remaining tickets still get their turn.
    return true;
}
} // namespace

HMTICKET_ACCESS MTICKET::CreateL(const char* directory, const char* typenames)
{
    try
    {
        return (new MTICKET_LOCAL(directory, typenames))->GetInterface();
    }
    catch (...)
    {
        return nullptr;
    }
}

// The tickets are created in the body, when both tables are complete, since the folder variables
// are built on Interface. The two null slots are those where the client container has its
// connects: this container has no server. Clients use the same write, operation and lock functions
// as the application.
MTICKET_LOCAL::MTICKET_LOCAL(const char* directory, const char* typenames)
    : Directory(directory == nullptr ? "" : directory), svecTICKET_TYPE(TT_END),
      Interface(this, false, &LOCAL_SLOTS::GetParameter, &LOCAL_SLOTS::GetMultiParameter,
                &LOCAL_SLOTS::WalkParameter, &LOCAL_SLOTS::WalkTickets, &LOCAL_SLOTS::SetParameter,
                &LOCAL_SLOTS::SetMultiParameter, &MergeTicket, &Operation, &Lock,
                &MTICKET::SetNotification, &MTICKET::EnDisNotification, &GetNotificationInterface, nullptr,
                &MTICKET::CreateTicket, &MTICKET::CreateNextTicket, &MTICKET::SetNotification, nullptr,
                &MTICKET::QueueAfterNotification, &MTICKET::EnableDefaultNotification),
      NotificationInterface(this, false, &LOCAL_SLOTS::SetParameter, &LOCAL_SLOTS::SetMultiParameter, &Operation, &Lock,
                            &MTICKET::ClientConnect, &MTICKET::EnDisNotification, &MTICKET::ClientConnect)
{
    CreateAllTickets(typenames);
}

void MTICKET_LOCAL::CreateAllTickets(const char* typenames)
{
    bool toDelete[TT_END] = {};
    // Every type is persistent until the type list says otherwise.
    std::fill(std::begin(Persistent), std::end(Persistent), true);
    if (typenames != nullptr && *typenames != '\0')
        Init_svecTICKET_TYPE_Persistent(toDelete, typenames);

    std::vector<std::string> names = TicketFilesInDirectory();
    // The system ticket is taken out of the list and loaded ahead of the rest, so the folder
    // variables exist before any other ticket is created. Without its file neither is made here.
    const auto system = std::find(names.begin(), names.end(), SYSTEM_TICKET_FILE);
    if (system != names.end())
    {
        names.erase(system);
        CreateTicket(0, 0, nullptr, nullptr);
        pclFolderVariables = CreateFolderVariables(&Interface);
    }
    for (const std::string& name : names)
    {
        const TICKET_TYPE type = ExtractTicketType(svecTICKET_TYPE, name);
        const TICKET_ID id = ExtractTicketID(name);
        // A file whose name does not yield a valid type and ID is skipped and left alone.
        if (!TICKET_Valid(type, id))
            continue;
        CreateTicket(type, id, nullptr, nullptr);
        // A ticket marked for deletion is loaded first and then deleted by force, because it is
        // the destruction of the emptied ticket that removes the file.
        if (toDelete[type])
            DeleteTicket(type, id, true);
    }
}

// Reads a comma-separated list in which the position gives the type. With a name length of 3,
// "SYS,0LAN,,USR" names the first type SYS, names the second LAN and marks its stored tickets for
// deletion, makes the third not persistent and names the fourth USR. An entry of any other length
// ends the reading, and later types keep their defaults.
void MTICKET_LOCAL::Init_svecTICKET_TYPE_Persistent(bool (&toDelete)[TT_END], const char* typenames)
{
    const std::string list = typenames;
    size_t start = 0;
    // Only TT_END types exist: entries beyond them are ignored.
    for (TICKET_TYPE type = TT_BEGIN; type < TT_END && start <= list.size(); ++type)
    {
        // Without a further comma the entry runs to the end of the list, and start then lies
        // beyond it, which ends the loop. After a trailing comma start equals the size, so one
        // more, empty entry is read.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string entry = list.substr(start, comma - start);
        start = comma + 1;
        if (entry.size() == TICKET_TYPE_NAMLEN)
            svecTICKET_TYPE[type] = entry;
        else if (entry.size() == TICKET_TYPE_NAMLEN + 1)
        {
            // A leading '0' asks for deletion; any other character in that place is dropped
            // without effect.
            toDelete[type] = entry[0] == '0';
            svecTICKET_TYPE[type] = entry.substr(1);
        }
        else if (entry.empty())
            Persistent[type] = false;
        else
            break;
    }
}

std::vector<std::string> MTICKET_LOCAL::TicketFilesInDirectory() const
{
    // The directory is a folder followed by a prefix of every file name.
    const size_t slash = Directory.rfind('/');
    // For the directory "db/app_" the folder is "db/" and the prefix "app_", so "app_SYS_0000.xml"
    // is returned as "SYS_0000.xml". Without a slash the whole text is a prefix in the current
    // directory.
    const std::string folder = slash == std::string::npos ? "" : Directory.substr(0, slash + 1);
    const std::string prefix = Directory.substr(folder.size());
    std::list<std::string> listed;
    SysLib::GetAllFilenames(listed, folder.empty() ? "." : folder, ".xml");
    std::vector<std::string> names;
    for (const std::string& name : listed)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name.substr(prefix.size()));
    return names;
}

// An empty result means that the ticket has no file, which CreateTicket passes on as a null name.
// Type 7 with ID 12 gives "007_0012.xml", or "LAN_0012.xml" if the type is named LAN. Directory
// goes in front without a separator, as it already ends in the folder's slash or the file prefix.
std::string MTICKET_LOCAL::TicketFileName(TICKET_TYPE ticketType, TICKET_ID ticketID) const
{
    if (!TICKET_Valid(ticketType, ticketID) || !Persistent[ticketType])
        return "";
    char name[64];
    const std::string& typeName = svecTICKET_TYPE[ticketType];
    if (typeName.empty())
        std::snprintf(name, sizeof(name), "%03d_%04d.xml", ticketType, ticketID);
    else
        std::snprintf(name, sizeof(name), "%s_%04d.xml", typeName.c_str(), ticketID);
    return Directory + name;
}

// The reverse of TicketFileName's first part. Names are searched before the text is read as a
// number, so "LAN" gives the position of LAN in the list and "007", if no type has that name,
// gives 7. Anything outside the valid types becomes -1.
TICKET_TYPE MTICKET_LOCAL::ExtractTicketType(const std::vector<std::string>& svecTICKET_TYPE,
                                             const std::string& filename)
{
    const std::string head = filename.substr(0, TICKET_TYPE_NAMLEN);
    const auto named = std::find(svecTICKET_TYPE.begin(), svecTICKET_TYPE.end(), head);
    const TICKET_TYPE type = named != svecTICKET_TYPE.end() ? static_cast<TICKET_TYPE>(named - svecTICKET_TYPE.begin())
                                                             : ReadDecimal(head);
    return TICKET_TYPE_Valid(type) ? type : -1;
}

TICKET_ID MTICKET_LOCAL::ExtractTicketID(const std::string& filename)
{
    if (filename.size() <= 4)
        return -1;
    // The ID stands between the separator after the type and the next dot: in "SYS_0012.xml" the
    // dot is at 8, and the four characters from 4 on give 12.
    const size_t dot = filename.find('.', 4);
    return ReadDecimal(filename.substr(4, dot == std::string::npos ? std::string::npos : dot - 4));
}

bool MTICKET_LOCAL::MergeTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear)
{
    return MergeInto(hMTicket, ticketType, ticketID, hSTicketSrc, partialTable, clear,
                     "MTICKET_LOCAL::MergeTicket(%d, %d) catch(...)");
}

bool MTICKET_LOCAL::Operation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                              void* option)
{
    if (hMTicket == nullptr)
        return false;
    MTICKET_LOCAL& container = static_cast<MTICKET_LOCAL&>(*hMTicket);
    return container.RunOperation(
        ticketType, ticketID, operation, option, "MTICKET_LOCAL::Operation(%d, %d, %d) catch(...)",
        [&] { return container.SOperation(ticketType, ticketID, operation, option); },
        [&] { return container.MOperation(ticketType, ticketID, operation, option); });
}

bool MTICKET_LOCAL::SOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option)
{
    // Answered before the pair is examined, so it works without any ticket.
    if (operation == STICKET_OP_GETINSTANCE)
    {
        if (option == nullptr)
            return false;
        *static_cast<HSTICKET_INSTANCE*>(option) = hSTicketInstance;
        return true;
    }
    // The mutex covers both the lookup and the operation, so the ticket cannot be deleted while it
    // is working.
    if (TICKET_Valid(ticketType, ticketID))
    {
        SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
        HSTICKET_ACCESS ticket = OpenTicket(ticketType, ticketID);
        return ticket != nullptr && ticket->pfnSOperation(ticket->hSTicket, operation, option);
    }
    // Not a single ticket: only all IDs of one valid type, or all IDs of all types, are left as
    // valid targets.
    if (ticketID != TI_ALL || (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType)))
        return false;
    // Only these operations may run over many tickets; others need a single one.
    switch (operation)
    {
    case STICKET_OP_FLUSH:
    case STICKET_OP_RELEASE:
    case STICKET_OP_CLEAR:
    case STICKET_OP_SET_PARTIAL:
    case STICKET_OP_NOTIFICATION:
        return OperateOnAll(ticketType, operation, option, true);
    default:
        return false;
    }
}

bool MTICKET_LOCAL::MOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option)
{
    switch (operation)
    {
    case MTICKET_OP_CREATE:
        return CreateTicket(ticketType, ticketID, static_cast<const KEY*>(option), nullptr);
    case MTICKET_OP_CREATE_NEXT:
        // The new ID is returned through the option, which therefore must not be null. It is
        // written on failure too, as TI_NONE.
        if (option == nullptr)
            return false;
        *static_cast<TICKET_ID*>(option) = CreateNextTicket(ticketType);
        return *static_cast<TICKET_ID*>(option) != TI_NONE;
    case MTICKET_OP_CREATE_CLEAR:
        return CreateOrClearTicket(ticketType, ticketID, static_cast<const KEY*>(option));
    case MTICKET_OP_DELETE:
        // A null option gives up one reference; only an option that points to true forces the
        // deletion.
        return DeleteTicket(ticketType, ticketID, option != nullptr && *static_cast<bool*>(option));
    case MTICKET_OP_CLOSE:
    case MTICKET_OP_CREATE_NOTIF:
        return false;
    default:
        return AnswerContainerOperation(ticketType, ticketID, operation, option);
    }
}

bool MTICKET_LOCAL::CreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table,
                                 SysLib::MUTEX_LOCK* pLock)
{
    // Takes ownership of pLock before anything can return, so the reservation is released on every
    // path, including the one for an invalid pair.
    std::unique_ptr<SysLib::MUTEX_LOCK> reservation(pLock);
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    HSTICKET_ACCESS made = nullptr;
    {
        // The ticket's mutex is taken before the reservation's lock goes, so
        // it stays held without a gap.
        SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
        reservation.reset();
        TICKET_ENTRY& entry = DoCreateTicket(ticketType, ticketID);
        if (entry.hSTicketAccess != nullptr)
        {
            // An existing ticket gains a reference, up to 1000, and no creation is announced.
            entry.RetainCounter = std::min(entry.RetainCounter + 1, 1000u);
            return true;
        }
        const STICKET_WHOAMI whoami = NewTicketIdentity(ticketType, ticketID);
        const std::string file = TicketFileName(ticketType, ticketID);
        // A null file name is given for types that are not persistent.
        entry.hSTicketAccess = STICKET::CCreate(file.empty() ? nullptr : file.c_str(), whoami);
        made = entry.hSTicketAccess;
    }
    // Sent after this function's own lock has gone; a caller that holds the mutex itself, such as
    // CreateOrClearTicket, still has it during the notification.
    NotifyCreateTicket(ticketType, ticketID, made, key_table);
    return made != nullptr;
}

TICKET_ID MTICKET_LOCAL::CreateNextTicket(TICKET_TYPE ticketType)
{
    if (!TICKET_TYPE_Valid(ticketType))
        return TI_NONE;
    SysLib::MUTEX_LOCK* reservation = nullptr;
    const TICKET_ID ticketID = DoCreateNextTicket(ticketType, reservation);
    // CreateTicket owns the reservation from here on whatever its result, so it must not be
    // released here as well.
    if (ticketID == TI_NONE || !CreateTicket(ticketType, ticketID, nullptr, reservation))
        return TI_NONE;
    return ticketID;
}

// Brings a ticket to an empty state with the given partial table, whether or not it existed. The
// mutex is held throughout, so other users of that mutex do not meet the ticket between the clear
// and the new table.
bool MTICKET_LOCAL::CreateOrClearTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table)
{
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    HSTICKET_ACCESS ticket = OpenTicket(ticketType, ticketID);
    if (ticket != nullptr)
    {
        if (!ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_CLEAR, nullptr))
            return false;
    }
    else
    {
        // The result is not used; the lookup after it tells whether there is a ticket.
        // CreateTicket locks the mutex already held here, which therefore has to be recursive.
        CreateTicket(ticketType, ticketID, key_table, nullptr);
        ticket = OpenTicket(ticketType, ticketID);
        if (ticket == nullptr)
            return false;
    }
    // The folder variables are made at the first create-or-clear after the
    // system ticket's, once that ticket holds its values.
    if (ticketType == 0 && ticketID == 0 && pclFolderVariables == nullptr)
        FolderVariableRequest = true;
    else if (FolderVariableRequest)
    {
        FolderVariableRequest = false;
        pclFolderVariables = CreateFolderVariables(&Interface);
    }
    return ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_SET_PARTIAL, const_cast<KEY*>(key_table));
}

// Returns true only when the ticket is really removed. A counter of 2 falls to 1 and gives false,
// so a caller cannot tell that case from a missing ticket; with force any counter goes straight to
// 0.
bool MTICKET_LOCAL::DeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force)
{
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    if (entry == nullptr)
        return false;
    entry->RetainCounter = force || entry->RetainCounter <= 1 ? 0 : entry->RetainCounter - 1;
    if (entry->RetainCounter > 0)
        return false;
    HSTICKET_ACCESS ticket = entry->hSTicketAccess;
    if (ticket != nullptr)
    {
        int hops = 0;
        // The delete is announced before the values are cleared, so receivers are told while the
        // ticket still has its content.
        ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_DEL_NOTIF, &hops);
        ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_CLEAR, nullptr);
    }
    // An emptied ticket file removes its file as it is destroyed.
    DoDeleteTicket(ticketType, ticketID);
    return true;
}

// For one ticket the request goes to that ticket under its mutex, and its answer is returned. For
// many tickets it becomes a walk in UnlockAll.
bool MTICKET_LOCAL::Lock(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                         TICKETLOCK_OWNER* owner, bool lockit)
{
    if (hMTicket == nullptr)
        return false;
    MTICKET_LOCAL& container = static_cast<MTICKET_LOCAL&>(*hMTicket);
    try
    {
        if (TICKET_Valid(ticketType, ticketID))
        {
            SysLib::MUTEX_LOCK lock(container.GetMutexInstance(ticketType, ticketID));
            HSTICKET_ACCESS ticket = container.OpenTicket(ticketType, ticketID);
            return ticket != nullptr && ticket->pfnSLock(ticket->hSTicket, id, owner, lockit);
        }
        // Over many tickets only a release by a given owner is allowed.
        if (ticketID != TI_ALL || (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType)) || lockit ||
            owner == nullptr)
            return false;
        return container.UnlockAll(ticketType, id, owner);
    }
    catch (...)
    {
        container.Log(0, "MTICKET_LOCAL::Lock(%d, %d, %d) catch(...)", ticketType, ticketID, id);
        return false;
    }
}

// Releases the lock on each ticket walked and returns true if at least one release worked. Lock
// has already made sure that owner is not null.
bool MTICKET_LOCAL::UnlockAll(TICKET_TYPE ticketType, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner)
{
    TICKET_LOCK walk{id, *owner, true, false};
    if (ticketType == TT_ALL)
        MTICKET::WalkTickets(&WalkTicketUnlock, &walk);
    else
        MTICKET::WalkTickets(&WalkTicketUnlock, &walk, ticketType);
    // The owner is reset only if no ticket reported one. If one of two tickets is released and the
    // other is still owned, the result is true but *owner keeps its value; with no tickets at all
    // it becomes TLO_NONE and the result is false.
    if (walk.free)
        *owner = TLO_NONE;
    return walk.success;
}

HMTICKET_NOTIFICATION MTICKET_LOCAL::GetNotificationInterface(HMTICKET hMTicket)
{
    return hMTicket == nullptr ? nullptr : static_cast<MTICKET_LOCAL*>(hMTicket)->GetNotificationInterface();
}
