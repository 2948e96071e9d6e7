#pragma once

#include "TimeStamp.h"

#include <ctime>
#include <string>
#include <vector>

class Logger;

// An entry an earlier run of the connector left unfinished, and where it
// stood when that run ended.
struct SEarlierEntry
{
    enum Standing
    {
        Standing_Unprocessed,     // Waiting, its processing not finished
        Standing_Processed,       // processed, waiting for its import or for a print server
        Standing_HeldUnprocessed, // held before its processing finished
        Standing_HeldProcessed,   // processed, held before its import
        Standing_OnPrinter,       // the printer has it
        Standing_Downloading,     // the printer has it, its content not all fetched
        Standing_Failed,          // its work failed and it did not end Aborted
        Standing_Removed          // removed, its rows and files not all gone yet
    };

    std::wstring strQueueEntryID;
    Standing eStanding;
};

// A return that failed in an earlier run, and since when it fails.
struct SFailedReturn
{
    std::wstring strQueueEntryID;
    std::time_t failedSince;
};

// Reads from the job database what an earlier run left: the unfinished
// entries (a removal cut short among them) in the order they were stored
// (those finished are left out) and the failed returns. False (logged) when
// the database could not be read.
bool ReadEarlierRun(Logger* logger, std::vector<SEarlierEntry>& entries, std::vector<SFailedReturn>& returns);

// A failed return's time as its row keeps it (LASTUPDATETIME, local time),
// and back; a stamp not set reads as the fallback.
TimeStamp StampOf(std::time_t time);
std::time_t TimeOf(const TimeStamp& stamp, std::time_t fallback);
