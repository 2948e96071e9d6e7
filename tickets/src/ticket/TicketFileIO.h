#pragma once

// Whole-file reads and safe replacement of the files behind file tickets.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

enum TICKETFILE_READ
{
    TFR_READ,      // bytes holds the whole file
    TFR_ABSENT,    // there is no such file
    TFR_UNREADABLE // the file is there but cannot be read; error says why
};

// What a file ticket remembers of its file, to tell whether somebody else
// changed or replaced it since.
struct TICKETFILE_STAMP
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    mode_t mode = 0; // permission bits

    bool SameFileAs(const TICKETFILE_STAMP& other) const;
};

// The file as it is on disk now; exists is false when it cannot be seen.
TICKETFILE_STAMP StampTicketFile(const std::string& name);

// stamp describes the file that was read (exists false for TFR_ABSENT).
TICKETFILE_READ ReadTicketFile(const std::string& name, std::string& bytes, TICKETFILE_STAMP& stamp,
                               std::string& error);

// Writes a temporary file of a unique name next to name (never one that
// somebody could have planted), gives it the mode of the file it replaces
// (0600 for a new one), flushes it to the disk and renames it over name;
// stamp then describes the new file. A name that is a symbolic link to a
// file replaces that file, beside it, and the link stays. On failure the
// old file stays as it was and error says why.
bool ReplaceTicketFile(const std::string& name, const std::string& bytes, TICKETFILE_STAMP& stamp,
                       std::string& error);

// Removes name; a missing file is no error.
bool RemoveTicketFile(const std::string& name, std::string& error);

// Copies and moves aside keep each file under the first free name of
// "<name>.bad", "<name>.bad.1", "<name>.bad.2", ...: no earlier copy is
// ever replaced. copy names the file made.

// Writes bytes (a damaged file's) to a copy with the given mode.
bool KeepTicketFileCopy(const std::string& name, const std::string& bytes, mode_t mode, std::string& copy,
                        std::string& error);

// Moves name itself aside; a missing file is no error (copy stays empty).
bool MoveTicketFileAside(const std::string& name, std::string& copy, std::string& error);
