#include "EarlierRun.h"

#include "DataAccessProvider.h"
#include "EntryRows.h"
#include "FailedEntry.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TicketTaskTexts.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace
{
bool FileExists(const std::wstring& path)
{
    struct stat status = {};
    return ::stat(StringUtils::UTF8FromUni(path).c_str(), &status) == 0;
}

// The entries with a content row not cached whose file is not there: those
// whose content may be still to fetch, found in one read.
std::set<std::wstring> EntriesMissingContent(bool& read)
{
    std::vector<ContentTableRecord> rows;
    read = CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetUncachedRecords(rows) && read;
    std::set<std::wstring> missing;
    for (const ContentTableRecord& row : rows)
    {
        if (!missing.count(row.m_queueEntryId) && !FileExists(row.m_cachedFilePath))
            missing.insert(row.m_queueEntryId);
    }
    return missing;
}

// The printer took the job before its content was cached (its first content
// row) and a file it is to get is not there yet.
bool ContentStillToFetch(const std::wstring& queueEntryID)
{
    std::vector<ContentTableRecord> rows;
    CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(queueEntryID, rows);
    if (rows.empty() || rows.front().m_cacheState != 0)
        return false;
    return std::any_of(rows.begin(), rows.end(), [](const ContentTableRecord& row) {
        return row.m_cacheState == 0 && !FileExists(row.m_cachedFilePath);
    });
}

SEarlierEntry::Standing OnPrinter(const std::wstring& queueEntryID, const std::set<std::wstring>& missingContent)
{
    return missingContent.count(queueEntryID) > 0 && ContentStillToFetch(queueEntryID)
               ? SEarlierEntry::Standing_Downloading
               : SEarlierEntry::Standing_OnPrinter;
}

// Where an entry stood; false for one that finished or was closed.
bool StandingOf(const TicketTableRecord& row, bool processed, const std::set<std::wstring>& missingContent,
                SEarlierEntry::Standing& standing)
{
    const bool onPrinter = StatusFromPrinter(row);
    switch (row.m_state)
    {
    case TicketTask::State_Running:
    case TicketTask::State_Suspended:
        standing = OnPrinter(row.m_queueEntryId, missingContent);
        return true;
    case TicketTask::State_Unknown:
        // A printer status without a queue entry status (content
        // downloading), else a failed preflight.
        if (onPrinter)
            standing = OnPrinter(row.m_queueEntryId, missingContent);
        else if (EndedOnFailure(row))
            standing = SEarlierEntry::Standing_Failed;
        return onPrinter || EndedOnFailure(row);
    case TicketTask::State_Waiting:
        standing = onPrinter    ? OnPrinter(row.m_queueEntryId, missingContent)
                   : processed ? SEarlierEntry::Standing_Processed
                               : SEarlierEntry::Standing_Unprocessed;
        return true;
    case TicketTask::State_Held:
        standing = onPrinter    ? SEarlierEntry::Standing_OnPrinter
                   : processed ? SEarlierEntry::Standing_HeldProcessed
                               : SEarlierEntry::Standing_HeldUnprocessed;
        return true;
    case TicketTask::State_Removed:
        // Its removal was cut short: the row goes only once the rest is gone.
        standing = SEarlierEntry::Standing_Removed;
        return true;
    case TicketTask::State_PendingReturn:
        // Waiting for a print server (its submission, or the download of a
        // job the printer has), else stopped on a failure.
        if (EndedOnFailure(row))
        {
            standing = SEarlierEntry::Standing_Failed;
            return true;
        }
        if (row.m_statusMessage != TicketTask::SERVER_OFFLINE)
            return false;
        standing = processed ? SEarlierEntry::Standing_Processed : SEarlierEntry::Standing_Unprocessed;
        return true;
    default:
        return false;
    }
}
} // namespace

bool ReadEarlierRun(Logger* logger, std::vector<SEarlierEntry>& entries, std::vector<SFailedReturn>& returns)
{
    std::vector<TicketTableRecord> rows;
    bool read = Tickets()->GetEntriesToCarryOn(rows);
    const std::set<std::wstring> missingContent = EntriesMissingContent(read);
    if (!read)
    {
        logger->Log(0, L"%s", L"CJDFTicketController: the entries of an earlier run could not be read; none is carried on");
        return false;
    }
    // Queue entry ids are decimal numbers counted up as entries are stored.
    std::sort(rows.begin(), rows.end(), [](const TicketTableRecord& a, const TicketTableRecord& b) {
        const std::wstring& first = a.m_queueEntryId;
        const std::wstring& second = b.m_queueEntryId;
        return first.size() != second.size() ? first.size() < second.size() : first < second;
    });
    const std::time_t now = std::time(nullptr);
    for (const TicketTableRecord& row : rows)
    {
        // A removal goes on whatever became of the return.
        if (row.m_jdfSendStatus == TicketTask::Send_ReturnFailed && row.m_state != TicketTask::State_Removed)
        {
            returns.push_back(SFailedReturn{row.m_queueEntryId, TimeOf(row.m_lastUpdateTime, now)});
            continue;
        }
        // Processing sets 2 when it begins and 1 when it ends, the submission
        // 4 once it took the processed ticket; a resubmission sets 3.
        const bool processed = row.m_jdfSendStatus == TicketTask::Send_ToBeReturned
                               || row.m_jdfSendStatus == TicketTask::Send_ToPrinter;
        SEarlierEntry::Standing standing = SEarlierEntry::Standing_OnPrinter;
        if (StandingOf(row, processed, missingContent, standing))
            entries.push_back(SEarlierEntry{row.m_queueEntryId, standing});
    }
    return true;
}

TimeStamp StampOf(std::time_t time)
{
    std::tm local = {};
    localtime_r(&time, &local);
    return TimeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::time_t TimeOf(const TimeStamp& stamp, std::time_t fallback)
{
    if (stamp.IsZero())
        return fallback;
    std::tm local = {};
    local.tm_year = stamp.m_year - 1900;
    local.tm_mon = stamp.m_month - 1;
    local.tm_mday = stamp.m_day;
    local.tm_hour = stamp.m_hour;
    local.tm_min = stamp.m_minute;
    local.tm_sec = stamp.m_second;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    return time == static_cast<std::time_t>(-1) ? fallback : time;
}
