/*
 * Keeps the values of one XML ticket file in memory and writes them back when asked. The static
 * functions fill the Interface table and run their work through RunSlot, which hands them the
 * ticket. Each access to values first settles partial or full mode, then loads the file if needed,
 * and then works on Root. Changes set Dirty and record their keys, which Save uses to merge with a
 * file that was changed on disk. ReleaseTo saves and drops the values, so the next access reads
 * the file again.
 */
#include "XmlTicketFile.h"

#include "Logger.h"
#include "SlotFrame.h"
#include "TicketFileIO.h"
#include "XmlTicketReader.h"
#include "XmlTicketWriter.h"

// FirstDirty is copied from LastAccess, which works because the class declares LastAccess first
// and members are initialised in that order.
STICKET_FILE::STICKET_FILE(const char* filename, const STICKET_WHOAMI& whoami)
    : STICKET(whoami),
      Interface(nullptr, &STICKET_FILE::GetParameter, &STICKET_FILE::GetMultiParameter, &STICKET_FILE::WalkParameter,
                &STICKET_FILE::SetParameter, &STICKET_FILE::SetMultiParameter, &STICKET::MergeTicket,
                &STICKET_FILE::Operation, &STICKET_FILE::Lock, &STICKET::EnDisNotification,
                &STICKET::QueueAfterNotification),
      FileName(filename), LastAccess(time(nullptr)), FirstDirty(LastAccess)
{
    Interface.hSTicket = this;
}

// An exception must not leave a destructor, so one thrown by Save is swallowed; saved is then
// still false and the loss is logged.
STICKET_FILE::~STICKET_FILE()
{
    bool saved = !Dirty;
    try
    {
        saved = saved || Save();
    }
    catch (...)
    {
    }
    if (!saved)
        Logger::Initialise()->Log(0, L"Ticket file \"%s\" is destroyed with changes that could not be saved",
                                  FileName);
}

bool STICKET_FILE::GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::GetParameter(%d, %d) catch(...)", 0, [&](STICKET_FILE& t) {
        // The mode is settled before loading, because Load filters by it. With only key A in the
        // partial set, a read of B releases the ticket to full mode, and ReadAccess then loads the
        // whole file.
        t.GrantReadAccess(key);
        t.ReadAccess();
        if (!t.Root.GetParameter(key, paramType, value, pos))
            return false;
        // Strings handed out live as long as the ticket.
        if (paramType == PT_STRING && value != nullptr)
            t.StringCache(*static_cast<const char**>(value));
        return true;
    });
}

bool STICKET_FILE::GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::GetMultiParameter(%d, %d) catch(...)", 0,
                                 [&](STICKET_FILE& t) {
                                     if (table == nullptr)
                                         return false;
                                     t.GrantReadAccess(table);
                                     t.ReadAccess();
                                     // The outcome of a single row is in row->result; the call
                                     // returns true even when some rows were not read. Strings of
                                     // the rows that were read are swapped for cached copies,
                                     // since the originals would not outlive a release of Root.
                                     t.Root.GetMultiParameter(table);
                                     for (GETMULTIPAR* row = table; row->key != MULTIPAR_END; ++row)
                                     {
                                         if (row->result && row->paramType == PT_STRING && row->value != nullptr)
                                             t.StringCache(*static_cast<const char**>(row->value));
                                     }
                                     return true;
                                 });
}

bool STICKET_FILE::WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                                 int depth)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::WalkParameter(%d, %d) catch(...)", 0,
                                 [&](STICKET_FILE& t) {
                                     // A walk can reach any key, so in partial mode it would
                                     // silently show just the listed ones.
                                     t.GrantFullAccess();
                                     t.ReadAccess();
                                     return t.Root.WalkParameter(pfnAction, actionContext, baseKey, depth);
                                 });
}

bool STICKET_FILE::SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::SetParameter(%d, %d) catch(...)", 0, [&](STICKET_FILE& t) {
        // This has to come before the change: it loads the file, and a Load running afterwards
        // would put the file's values on top of the new one.
        t.ChangeAccess();
        if (!t.Root.SetParameter(key, paramType, value, pos))
            return false;
        // The key is recorded before anyone is notified, so an exception in a notification cannot
        // lose it for a later merge.
        t.RememberChange(key);
        t.NotifySetParameter(key, paramType, value, pos);
        t.AfterNotification();
        return true;
    });
}

bool STICKET_FILE::SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::SetMultiParameter(%d, %d) catch(...)", 0,
                                 [&](STICKET_FILE& t) {
                                     t.ChangeAccess();
                                     if (!t.Root.SetMultiParameter(table))
                                         return false;
                                     for (const SETMULTIPAR* row = table; row->key != MULTIPAR_END; ++row)
                                     {
                                         // Rows that were not set stay out of ChangedKeys, because
                                         // a merge lets each recorded key override the value on
                                         // disk.
                                         if (row->result)
                                             t.RememberChange(row->key);
                                     }
                                     t.NotifySetMultiParameter(table);
                                     t.AfterNotification();
                                     return true;
                                 });
}

bool STICKET_FILE::Operation(HSTICKET hSTicket, STICKET_OP operation, void* option)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::Operation(%d, %d, %d) catch(...)", operation,
                                 [&](STICKET_FILE& t) {
                                     if (!t.Operation(operation, option))
                                         return false;
                                     t.NotifyOperation(operation, option);
                                     t.AfterNotification();
                                     return true;
                                 });
}

bool STICKET_FILE::Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit)
{
    return RunSlot<STICKET_FILE>(hSTicket, "STICKET_FILE::Lock(%d, %d, %d) catch(...)", id,
                                 [&](STICKET_FILE& t) { return t.Locks.Operation(id, owner, lockit); });
}

bool STICKET_FILE::LocalSetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    if (hSTicket == nullptr)
        return false;
    STICKET_FILE& ticket = static_cast<STICKET_FILE&>(*hSTicket);
    try
    {
        // A skipped key counts as success, as leaving it out is what partial mode asks for.
        if (ticket.PartialMode && ticket.KeyNotPartial(key))
            return true;
        const pclFOLDER_VARIABLES folderVariables = ticket.WhoAmI.pclFolderVariables;
        const char* text = static_cast<const char*>(value);
        // Memory holds text with the folder variables decoded, and SaveOne encodes it again. Both
        // directions have to stay paired, or the file changes its text with each load and save.
        if (paramType == PT_STRING && text != nullptr && *text != '\0' && folderVariables != nullptr)
        {
            const std::string decoded = folderVariables->Decode(text, false);
            return ticket.Root.SetParameter(key, paramType, decoded.c_str(), pos);
        }
        return ticket.Root.SetParameter(key, paramType, value, pos);
    }
    catch (...)
    {
        ticket.Log(0, "STICKET_FILE::LocalSetParameter(%d, %d) catch(...)", ticket.GetTicketType(),
                   ticket.GetTicketID());
        return false;
    }
}

bool STICKET_FILE::Operation(STICKET_OP operation, void* option)
{
    switch (operation)
    {
    case STICKET_OP_FLUSH:
        if (!Dirty)
            return true;
        // The option is an age in seconds, measured from the first unsaved change and not from the
        // latest, so steady changes cannot put off a flush for ever. With an option of 30, a
        // change 20 seconds old returns true unwritten and one 31 seconds old is saved. A null
        // option saves at once.
        if (option != nullptr && !(difftime(time(nullptr), FirstDirty) > *static_cast<int*>(option)))
            return true;
        return Save();
    case STICKET_OP_RELEASE:
        // Here the age counts from the last access, so a ticket in use stays loaded. A null option
        // releases at once.
        if (option != nullptr && !(Loaded && difftime(time(nullptr), LastAccess) > *static_cast<int*>(option)))
            return true;
        // A ticket that had been widened to full mode returns to partial mode here if partial keys
        // are still set.
        return ReleaseTo(!PartialKeys.empty());
    case STICKET_OP_CLEAR:
        // Nothing is loaded first, as all values go anyway. Marking the ticket loaded keeps the
        // next access from bringing the file's values back, and full mode is right because an
        // empty ticket is complete. ClearedSinceSave stops Save from merging the old file in; if
        // no value is set afterwards, Save removes the file.
        PartialMode = false;
        Loaded = true;
        LastAccess = time(nullptr);
        if (!Dirty)
        {
            Dirty = true;
            FirstDirty = LastAccess;
        }
        ClearedSinceSave = true;
        return Root.Clear();
    case STICKET_OP_SET_PARTIAL:
        return SetPartial(static_cast<const KEY*>(option));
    case STICKET_OP_SIZE:
    case STICKET_OP_NOTIFICATION:
        // These answers depend on all values, so the whole file has to be in memory before
        // AnswerOperation runs. The operations under default go there without loading anything.
        GrantFullAccess();
        ReadAccess();
        break;
    default:
        break;
    }
    return AnswerOperation(operation, option);
}

// The table ends with a null key and has three forms. Null empties the partial set, {"A", "B",
// null} adds A and B, and a leading empty key removes what follows, so {"", "A", null} takes A
// out. The values are then released so that the next load uses the new set; an empty set means
// full mode. The result is false if unsaved values could not be written, and the mode then stays
// as it was although the set has changed.
bool STICKET_FILE::SetPartial(const KEY* table)
{
    if (table == nullptr)
        PartialKeys.clear();
    else if (table[0] != nullptr && *table[0] == '\0')
    {
        for (const KEY* key = table + 1; *key != nullptr; ++key)
            PartialKeys.erase(*key);
    }
    else
    {
        for (const KEY* key = table; *key != nullptr; ++key)
            PartialKeys.insert(*key);
    }
    return ReleaseTo(!PartialKeys.empty());
}

bool STICKET_FILE::KeyNotPartial(KEY key) const
{
    // Whole keys are compared, so listing a key does not cover the keys below it.
    return PartialKeys.find(key) == PartialKeys.end();
}

void STICKET_FILE::GrantReadAccess(KEY key)
{
    if (PartialMode && key != nullptr && KeyNotPartial(key))
        ReleaseTo(false);
}

void STICKET_FILE::GrantReadAccess(const GETMULTIPAR* table)
{
    if (!PartialMode)
        return;
    for (const GETMULTIPAR* row = table; row->key != MULTIPAR_END && *row->key != '\0'; ++row)
    {
        if (KeyNotPartial(row->key))
        {
            // One key outside the set is enough, since releasing affects the whole ticket.
            ReleaseTo(false);
            return;
        }
    }
}

void STICKET_FILE::GrantFullAccess()
{
    if (PartialMode)
        ReleaseTo(false);
}

void STICKET_FILE::ReadAccess()
{
    if (!Loaded)
        Load();
    // Taken after the load, so a slow read does not count as idle time for a timed release.
    LastAccess = time(nullptr);
}

void STICKET_FILE::ChangeAccess()
{
    // Save writes what is in memory as the complete file, so changing a ticket that holds just its
    // partial keys would drop all the others from disk. Hence full mode comes first, and
    // ReadAccess then loads the rest.
    if (PartialMode)
        ReleaseTo(false);
    ReadAccess();
    // FirstDirty is set by the first change alone. With changes at second 100 and 150 it stays
    // 100, and a flush with an option of 60 writes at second 161.
    if (!Dirty)
    {
        Dirty = true;
        FirstDirty = LastAccess;
    }
}

bool STICKET_FILE::ReleaseTo(bool partial)
{
    // Dirty is set only on a loaded ticket, so one that is not loaded has nothing to save and just
    // switches its mode.
    if (Loaded)
    {
        // Values that could not be written stay in memory, so nothing is
        // lost and a later flush retries.
        if (Dirty && !Save())
            return false;
        Root.Clear();
        Loaded = false;
    }
    // The mode changes only after the old values are gone, because the next Load filters by it.
    // The early return above leaves values and mode together as they were.
    PartialMode = partial;
    return true;
}

void STICKET_FILE::Load()
{
    std::string bytes;
    std::string error;
    switch (ReadTicketFile(FileName, bytes, DiskStamp, error))
    {
    case TFR_ABSENT:
        break;
    case TFR_UNREADABLE:
        Logger::Initialise()->Log(0, L"Ticket file: %s; it reads as empty and is moved aside before it is replaced",
                                  error);
        MoveFileAsideFirst = true;
        break;
    case TFR_READ:
        LoadValues(bytes, DiskStamp.mode);
        break;
    }
    // Set for each outcome, so an absent or unreadable file counts as an empty ticket and is not
    // tried again at every access. Values read before some damage are kept as well.
    Loaded = true;
    LastAccess = time(nullptr);
}

bool STICKET_FILE::LoadValues(const std::string& bytes, mode_t mode)
{
    const XMLTICKET_READ_RESULT read =
        ReadXmlTicket(bytes.data(), bytes.size(), [this](const std::string& key, const XMLTICKET_VALUE& v) {
            // Both arrays are indexed by v.type and must keep the order of the type names in the
            // reader: "int64" is index 4, giving PT_I64 and &v.i64. The pointers refer to the
            // reader's value and hold just for this call.
            static const PARAM_TYPE types[] = {PT_INT, PT_DOUBLE, PT_STRING, PT_BINSTRING, PT_I64, PT_U64};
            const BIN_STRING bytesRead(v.text);
            const void* values[] = {&v.i, &v.d, v.text.c_str(), &bytesRead, &v.i64, &v.u64};
            LocalSetParameter(this, key.c_str(), types[v.type], values[v.type], POS_ADD);
        });
    // An empty file has nothing worth a copy, but it still gives false, which lets a merge keep
    // the values in memory.
    if (!read.clean && !bytes.empty())
        KeepDamagedCopy(bytes, mode, read);
    return read.clean && !bytes.empty();
}

void STICKET_FILE::KeepDamagedCopy(const std::string& bytes, mode_t mode, const XMLTICKET_READ_RESULT& read)
{
    Logger* logger = Logger::Initialise();
    logger->Log(0, L"Ticket file \"%s\" is damaged (%s at byte %d); only the values before the damage are read",
                FileName, read.error, read.errorOffset);
    std::string error;
    std::string copy;
    // If no copy can be made, the original is the last one left; the flag then makes Save move it
    // aside and not overwrite it.
    if (KeepTicketFileCopy(FileName, bytes, mode, copy, error))
    {
        logger->Log(0, L"Ticket file \"%s\": a copy of the damaged file is kept as \"%s\"", FileName, copy);
        return;
    }
    logger->Log(0, L"Ticket file: %s; the damaged file is moved aside before it is replaced", error);
    MoveFileAsideFirst = true;
}

void STICKET_FILE::RememberChange(KEY key)
{
    // A std::string must not be built from a null pointer.
    if (key != nullptr)
        ChangedKeys.insert(key);
}

bool STICKET_FILE::ChangedOnDisk() const
{
    // The stamp is taken afresh at each call and compared with that of our last read or write. A
    // missing file does not count as changed.
    const TICKETFILE_STAMP now = StampTicketFile(FileName);
    return now.exists && !now.SameFileAs(DiskStamp);
}

bool STICKET::FileChangedOnDisk(HSTICKET_ACCESS ticketif)
{
    // The cast gives null for a ticket of another kind, which has no file here and so answers
    // false.
    STICKET_FILE* file = ticketif == nullptr ? nullptr : dynamic_cast<STICKET_FILE*>(ticketif->hSTicket);
    if (file == nullptr)
        return false;
    return RunSlot<STICKET_FILE>(file, "STICKET_FILE::FileChangedOnDisk(%d, %d) catch(...)", 0,
                                 [](STICKET_FILE& t) { return t.ChangedOnDisk(); });
}

// Merges in three steps: set our values aside, load the file's values, copy our changed keys over
// them. Say B was changed here from 2 to 3 while A is 1, and the file now holds A=5, B=2, C=7: the
// result is A=5, B=3, C=7. After a clear, all values are our own and there is nothing to merge.
void STICKET_FILE::TakeInChangesOnDisk()
{
    // A file that is gone leaves the values in memory as they are.
    if (ClearedSinceSave || MoveFileAsideFirst || !ChangedOnDisk())
        return;
    std::string bytes;
    std::string error;
    TICKETFILE_STAMP read;
    // The new stamp goes to a local variable. DiskStamp moves on only after a successful write, so
    // if that fails the next flush sees the change and merges again.
    if (ReadTicketFile(FileName, bytes, read, error) != TFR_READ)
        return;
    clTICKETNODE own(std::move(Root));
    // A moved-from object need not be empty, so Root is cleared before the file's values go in.
    Root.Clear();
    if (!LoadValues(bytes, read.mode))
    {
        // Damaged or emptied: the values in memory are the better ones.
        Root = std::move(own);
        return;
    }
    for (const std::string& key : ChangedKeys)
        Root.CopyEntry(own, key);
    Logger::Initialise()->Log(3, L"Ticket file \"%s\" was changed on disk; it is read again and the %d keys changed "
                                 L"here go on top",
                              FileName, static_cast<int>(ChangedKeys.size()));
}

bool STICKET_FILE::Save()
{
    std::string error;
    // This comes first because it can change Root, and because finding a damaged file can set
    // MoveFileAsideFirst, which is tested next.
    TakeInChangesOnDisk();
    if (MoveFileAsideFirst)
    {
        std::string aside;
        if (!MoveTicketFileAside(FileName, aside, error))
            return SaveFailed(error);
        if (!aside.empty())
            Logger::Initialise()->Log(0, L"Ticket file \"%s\" is kept as \"%s\"", FileName, aside);
        // Reset as soon as the move is done, so a retry after a failed write does not move a file
        // aside again.
        MoveFileAsideFirst = false;
    }

    if (!Root.NonEmpty())
    {
        if (!RemoveTicketFile(FileName, error))
            return SaveFailed(error);
        Log(2000, "STICKET_FILE deleted empty ticket \"%s\"", FileName.c_str());
        // No file is left, so its stamp is reset. A file that appears later is then compared with
        // a blank stamp and not with the removed file.
        DiskStamp = TICKETFILE_STAMP();
        return Saved();
    }

    clXMLTICKET_WRITER writer;
    // The walk takes a plain function pointer, so the callback cannot capture anything; the ticket
    // and the writer travel through its context pointer.
    struct SAVE_CONTEXT
    {
        STICKET_FILE* ticket;
        clXMLTICKET_WRITER* writer;
    } context{this, &writer};
    Root.WalkParameter(
        [](void* actionContext, KEY key, PARAM_TYPE paramType, const void* value, int) {
            SAVE_CONTEXT* save = static_cast<SAVE_CONTEXT*>(actionContext);
            return save->ticket->SaveOne(key, paramType, value, *save->writer);
        },
        &context, "", 8000);
    TICKETFILE_STAMP written;
    // On failure Dirty, ChangedKeys and DiskStamp are untouched, so the next flush starts from the
    // same state.
    if (!ReplaceTicketFile(FileName, writer.Document(), written, error))
        return SaveFailed(error);
    // Without our own stamp here, the next save would take this write for a change by someone
    // else.
    DiskStamp = written;
    return Saved();
}

// Called only after the file was replaced or removed. From here on memory and disk agree, so the
// next merge starts with no keys of its own.
bool STICKET_FILE::Saved()
{
    Dirty = false;
    ChangedKeys.clear();
    ClearedSinceSave = false;
    return true;
}

bool STICKET_FILE::SaveOne(KEY key, PARAM_TYPE paramType, const void* value, clXMLTICKET_WRITER& writer)
{
    std::string illegalAt;
    bool added = true;
    switch (paramType)
    {
    case PT_INT:
        added = writer.AddInt(key, *static_cast<const int*>(value), &illegalAt);
        break;
    case PT_DOUBLE:
        added = writer.AddDouble(key, *static_cast<const double*>(value), &illegalAt);
        break;
    case PT_STRING:
    {
        std::string text = static_cast<const char*>(value);
        // The counterpart of the decoding in LocalSetParameter.
        if (WhoAmI.pclFolderVariables != nullptr)
            text = WhoAmI.pclFolderVariables->Encode(text);
        added = writer.AddString(key, text.data(), text.size(), &illegalAt);
        break;
    }
    case PT_BINSTRING:
    {
        const BIN_STRING& bytes = *static_cast<const BIN_STRING*>(value);
        added = writer.AddBinString(key, bytes.valid() ? reinterpret_cast<const char*>(bytes.adr) : nullptr,
                                    bytes.size, &illegalAt);
        break;
    }
    case PT_I64:
        added = writer.AddInt64(key, *static_cast<const TICKET_I64*>(value), &illegalAt);
        break;
    case PT_U64:
        added = writer.AddUInt64(key, *static_cast<const TICKET_U64*>(value), &illegalAt);
        break;
    default:
        // Pointers and anything else stay out of files.
        break;
    }
    // A key the writer refuses is logged, and the callback still returns true, so it does not
    // report the walk as failed.
    if (!added)
        Log(0, "STICKET_FILE Illegal key .../%s creates empty node", illegalAt.c_str());
    return true;
}

bool STICKET_FILE::SaveFailed(const std::string& error)
{
    Logger::Initialise()->Log(0, L"Ticket file \"%s\" is not saved, its changes are kept for the next flush: %s",
                              FileName, error);
    return false;
}
