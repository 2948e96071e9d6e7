#pragma once

// The container that holds its tickets in this process. Tickets of a
// persistent type are XML ticket files in the container's folder, named
// "<NAME>_<id>.xml" (or "<type>_<id>.xml" for a type without a name);
// tickets of the other types are memory tickets. At creation the folder's
// ticket files are opened again.

#include "MTicket.h"

#include <string>
#include <vector>

class MTICKET_LOCAL : public MTICKET
{
public:
    // directory is put in front of every file name as it is (end it with a
    // "/" to name a folder). typenames: one comma-separated entry per type
    // from type 0: a three-letter name (persistent), a flag and a name
    // ("0TMP": the type's files found at creation are deleted), or nothing
    // (memory tickets); any other entry ends the list.
    MTICKET_LOCAL(const char* directory, const char* typenames);
    ~MTICKET_LOCAL() override = default;

    HMTICKET_ACCESS GetInterface() override { return &Interface; }
    HMTICKET_NOTIFICATION GetNotificationInterface() { return &NotificationInterface; }

    // The file of a persistent ticket, "" for a memory ticket.
    std::string TicketFileName(TICKET_TYPE ticketType, TICKET_ID ticketID) const;
    // The type a file name names (its name or its number), or -1.
    static TICKET_TYPE ExtractTicketType(const std::vector<std::string>& svecTICKET_TYPE, const std::string& filename);
    static TICKET_ID ExtractTicketID(const std::string& filename);

    static bool MergeTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                            HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);
    static bool Operation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                          void* option);
    static bool Lock(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                     TICKETLOCK_OWNER* owner, bool lockit);
    static HMTICKET_NOTIFICATION GetNotificationInterface(HMTICKET hMTicket);

private:
    bool SOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option);
    bool MOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option);
    bool CreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table, SysLib::MUTEX_LOCK* pLock);
    TICKET_ID CreateNextTicket(TICKET_TYPE ticketType);
    bool CreateOrClearTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table);
    bool DeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force);
    bool UnlockAll(TICKET_TYPE ticketType, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner);

    void CreateAllTickets(const char* typenames);
    void Init_svecTICKET_TYPE_Persistent(bool (&toDelete)[TT_END], const char* typenames);
    std::vector<std::string> TicketFilesInDirectory() const;

    std::string Directory;
    std::vector<std::string> svecTICKET_TYPE;
    bool Persistent[TT_END];
    MTICKET_ACCESS Interface;
    MTICKET_NOTIFICATION NotificationInterface;
    bool FolderVariableRequest = false;
};
