#pragma once

// The single ticket whose values live in an XML ticket file. The file is
// read on the first access (only the partial keys when in partial mode);
// changes mark the ticket dirty and are written at a flush, a release or
// destruction, through a temporary file renamed over the file, which keeps
// its mode (a new file is made 0600). A file changed on disk since it was
// read is read again before a write and the ticket's own changes go on
// top, so edits made meanwhile by others survive. A write that fails keeps
// the old file and the ticket dirty. A damaged or unreadable file is kept
// under a free name ("<name>.bad", "<name>.bad.1", ...) before it is
// replaced.

#include "TicketFileIO.h"
#include "ValueCaches.h"
#include "ticket/STicket.h"

#include <ctime>
#include <set>
#include <string>

class STICKET_FILE : public STICKET
{
public:
    STICKET_FILE(const char* filename, const STICKET_WHOAMI& whoami);
    ~STICKET_FILE() override;

    HSTICKET_ACCESS GetInterface() override { return &Interface; }

    static bool GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos);
    static bool GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table);
    static bool WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                              int depth);
    static bool SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table);
    static bool Operation(HSTICKET hSTicket, STICKET_OP operation, void* option);
    static bool Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit);

    // The reader's set function: no lock, no dirty mark, no notification;
    // in partial mode keys outside the partial set are skipped.
    static bool LocalSetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);

    // The file exists and is not the one last read or written here.
    bool ChangedOnDisk() const;

private:
    bool Operation(STICKET_OP operation, void* option);
    bool SetPartial(const KEY* table);

    bool KeyNotPartial(KEY key) const;
    void GrantReadAccess(KEY key);
    void GrantReadAccess(const GETMULTIPAR* table);
    void GrantFullAccess();
    void ReadAccess();
    void ChangeAccess();
    // Drops the values (after writing them when dirty); false when the
    // write failed, and then the values stay.
    bool ReleaseTo(bool partial);

    void Load();
    // Stores the values of bytes through the reader's set function; false
    // when they are not a clean ticket file (a copy is then kept).
    bool LoadValues(const std::string& bytes, mode_t mode);
    void KeepDamagedCopy(const std::string& bytes, mode_t mode, const struct XMLTICKET_READ_RESULT& read);
    void RememberChange(KEY key);
    // Before a write: when the file changed on disk since it was read or
    // written here, its values replace the unchanged ones in memory.
    void TakeInChangesOnDisk();
    // Writes every value, or removes the file of an empty ticket; false when
    // that failed, and then the ticket stays dirty.
    bool Save();
    bool SaveOne(KEY key, PARAM_TYPE paramType, const void* value, class clXMLTICKET_WRITER& writer);
    bool Saved();
    bool SaveFailed(const std::string& error);

    STICKET_ACCESS Interface;
    TICKETLOCKS Locks;
    std::string FileName;
    std::set<std::string> PartialKeys;
    STRINGCACHE StringCache;
    bool PartialMode = false;
    bool Loaded = false;
    bool Dirty = false;
    // The file on disk could neither be read nor copied: it is moved aside
    // before it is replaced.
    bool MoveFileAsideFirst = false;
    // The file as last read or written here.
    TICKETFILE_STAMP DiskStamp;
    // Keys changed since the last write, and whether all values were
    // cleared since (then every value is this ticket's own).
    std::set<std::string> ChangedKeys;
    bool ClearedSinceSave = false;
    time_t LastAccess;
    time_t FirstDirty;
};
