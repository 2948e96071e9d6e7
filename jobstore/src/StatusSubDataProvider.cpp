/*
 * Reads and writes the rows of the STATSSUBS table and converts them to and from
 * StatusSubTableRecord. The reads build a condition list, run it with RunQuery and turn the rows
 * into records; PushTerms leaves a column out of the condition when its search value is empty.
 * Result lists passed in are appended to, not cleared. The writes go by row id and refuse -1.
 * Adding and removing rows also keep StoppedSubscriptions up to date, which is how a signal post
 * learns that its subscription has ended.
 */
#include "StatusSubDataProvider.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "ProviderSupport.h"
#include "StoppedSubscriptions.h"

#include <chrono>
#include <iterator>
#include <vector>

namespace
{
const char* const ID = "STATSSUBS.ID";
const wchar_t* const GET_RECORDS = L"CStatusSubDataProvider::GetRecords";
const wchar_t* const INSIDE_GET_RECORDS = L"Inside CStatusSubDataProvider::GetRecords";

// Shared by AddRecord and UpdateRecord, so a new column is written by both once it stands here.
// STATSSUBS.LASTSIGSENDSTATUS is left out on purpose of neither: it has no field here, and
// UpdatePostedSignal writes it.
bool WriteStatusSubColumns(CColumnWriter& writer, const StatusSubTableRecord& record)
{
    return writer.Text("STATSSUBS.DEVDETLEVEL", record.m_deviceDetailLevel)
        .Text("STATSSUBS.DEVICEID", record.m_deviceId)
        .Int("STATSSUBS.EMPLOYEINFO", record.m_employeeInfo)
        .Text("STATSSUBS.JOBDETAIL", record.m_jobDetailLevel)
        .Text("STATSSUBS.JOBID", record.m_jobId)
        .Text("STATSSUBS.JOBPARTID", record.m_jobPartId)
        .Text("STATSSUBS.LASTSIG", record.m_lastSignal, QV_LONG_TEXT)
        .Stamp("STATSSUBS.LASTUPDATE", record.m_lastUpdate)
        .Text("STATSSUBS.QENTRYID", record.m_queueEntryId)
        .Int("STATSSUBS.QUEUEINFO", record.m_queueInfo)
        .Text("STATSSUBS.REFID", record.m_referenceId)
        .Int("STATSSUBS.REPEATSTEP", record.m_repeatStep)
        .Int("STATSSUBS.REPEATTIME", record.m_repeatTime)
        .Text("STATSSUBS.RESPONSE", record.m_response, QV_LONG_TEXT)
        .Text("STATSSUBS.SENDERID", record.m_senderId)
        .Text("STATSSUBS.STATSUBS", record.m_subscription, QV_LONG_TEXT)
        .Text("STATSSUBS.URL", record.m_url)
        .Result();
}

// The columns a job's signal reads of its subscriptions: where it goes,
// the stored query, and what the lookup matches on. ReadSignalFields reads
// them.
void SelectSignalColumns(dl_MultiValue& query)
{
    query.InsertTickettype(1, TT_STATSSUBS);
    // The 9 is the number of column names that follow, so a further column changes both.
    // ReadSignalFields must then read it too.
    query.InsertKeys(9, ID, "STATSSUBS.URL", "STATSSUBS.STATSUBS", "STATSSUBS.JOBDETAIL", "STATSSUBS.DEVICEID",
                     "STATSSUBS.QENTRYID", "STATSSUBS.JOBID", "STATSSUBS.JOBPARTID", "STATSSUBS.SENDERID");
}

// Also the first part of ReadStatusSubRecord. A field added here must be in the column list of
// SelectSignalColumns, as GetJobSignalRecords reads rows that hold only those columns.
void ReadSignalFields(const Tuplist& row, StatusSubTableRecord& record)
{
    record.m_id = CellInt(row, ID);
    record.m_url = CellText(row, "STATSSUBS.URL");
    record.m_subscription = CellText(row, "STATSSUBS.STATSUBS");
    record.m_jobDetailLevel = CellText(row, "STATSSUBS.JOBDETAIL");
    record.m_deviceId = CellText(row, "STATSSUBS.DEVICEID");
    record.m_queueEntryId = CellText(row, "STATSSUBS.QENTRYID");
    record.m_jobId = CellText(row, "STATSSUBS.JOBID");
    record.m_jobPartId = CellText(row, "STATSSUBS.JOBPARTID");
    record.m_senderId = CellText(row, "STATSSUBS.SENDERID");
}

// Needs a row of a query that selected "STATSSUBS.*", as SelectRows does by default; the rows of
// an id-only query do not have these columns.
StatusSubTableRecord ReadStatusSubRecord(const Tuplist& row)
{
    StatusSubTableRecord record;
    ReadSignalFields(row, record);
    record.m_referenceId = CellText(row, "STATSSUBS.REFID");
    record.m_lastSignal = CellText(row, "STATSSUBS.LASTSIG");
    record.m_lastUpdate = CellStamp(row, "STATSSUBS.LASTUPDATE");
    record.m_deviceDetailLevel = CellText(row, "STATSSUBS.DEVDETLEVEL");
    record.m_queueInfo = CellInt(row, "STATSSUBS.QUEUEINFO");
    record.m_employeeInfo = CellInt(row, "STATSSUBS.EMPLOYEINFO");
    record.m_repeatStep = CellInt(row, "STATSSUBS.REPEATSTEP");
    record.m_repeatTime = CellInt(row, "STATSSUBS.REPEATTIME");
    record.m_response = CellText(row, "STATSSUBS.RESPONSE");
    return record;
}

// Appends the term of every pair with a value, joined by the operator.
void PushTerms(CondList& conditions, const std::vector<std::pair<const char*, std::wstring>>& terms,
               const char* joiner)
{
    // Cleared only once a term was pushed, so skipped values leave no stray operator. Example: a
    // QENTRYID of "", a SENDERID of "S1", a JOBID of "" and a JOBPARTID of "P1" give the SENDERID
    // term, one joiner and the JOBPARTID term. When all values are empty, nothing is appended.
    bool first = true;
    for (const auto& [column, value] : terms)
    {
        if (value.empty())
            continue;
        if (!first)
            conditions.push_back(CE_OPERATOR, joiner);
        conditions.PushTerm(column, QV_TEXT, value.c_str());
        first = false;
    }
}

// Appends ( terms ) as PushTerms does.
void PushGroup(CondList& conditions, const std::vector<std::pair<const char*, std::wstring>>& terms)
{
    // The caller must pass at least one value that is not empty, or the parentheses enclose
    // nothing.
    conditions.push_back(CE_PUNCTUATION, "(");
    PushTerms(conditions, terms, "AND");
    conditions.push_back(CE_PUNCTUATION, ")");
}

// Whether the ids are equal as the binary collation compares them:
// trailing spaces do not count.
bool SameId(const std::wstring& a, const std::wstring& b)
{
    // npos + 1 is 0: an id of spaces only is empty.
    const auto length = [](const std::wstring& id) { return id.find_last_not_of(L' ') + 1; };
    // Example: "AB  " and "AB" both keep 2 characters and are equal. " AB" keeps 3 and differs,
    // since leading spaces count.
    const size_t kept = length(a);
    return kept == length(b) && a.compare(0, kept, b, 0, kept) == 0;
}

// Whether the row holds every term with a value, as the WHERE clause
// PushTerms makes of them with "AND" would find.
bool HoldsTerms(const Tuplist& row, const std::vector<std::pair<const char*, std::wstring>>& terms)
{
    for (const auto& [column, value] : terms)
    {
        // Empty values are skipped just as PushTerms skips them. If the two differed, a row the
        // query found for one set could fail the test for that set here and be lost.
        if (!value.empty() && !SameId(CellText(row, column), value))
            return false;
    }
    return true;
}

void SelectRows(dl_MultiValue& query, const char* keys = "STATSSUBS.*")
{
    query.InsertTickettype(1, TT_STATSSUBS);
    query.InsertKeys(1, keys);
}
} // namespace

CStatusSubDataProvider::CStatusSubDataProvider() : CStatusSubDataProvider(CDatabaseFactory().GetDatabaseInterface())
{
}

// The database pointer is kept but never deleted here, so the interface must outlive the provider.
CStatusSubDataProvider::CStatusSubDataProvider(dl_MainInterface* database)
    : m_database(database), m_logger(Logger::Initialise())
{
}

// The result is that of the query, while the rows it holds are appended either way. A caller that
// must tell "no rows" from a failed read has to look at the result, not at the list.
bool CStatusSubDataProvider::AppendRecords(dl_MultiValue& query, std::vector<StatusSubTableRecord>& records)
{
    const bool ran = RunQuery(m_database, m_logger, query, GET_RECORDS, INSIDE_GET_RECORDS);
    Tuplist row;
    for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
        records.push_back(ReadStatusSubRecord(row));
    return ran;
}

bool CStatusSubDataProvider::SelectWhere(const Terms& terms, const char* joiner,
                                         std::vector<StatusSubTableRecord>& records)
{
    dl_MultiValue query;
    SelectRows(query);
    // With every value empty the condition list stays empty, so nothing narrows the read.
    PushTerms(query.m_conditions, terms, joiner);
    return AppendRecords(query, records);
}

bool CStatusSubDataProvider::AddRecord(StatusSubTableRecord* record)
{
    if (!record)
        return false;
    // Stays or becomes -1 when no id could be made; that value is the test for failure below.
    int32_t id = -1;
    m_database->GenerateNewID(TT_STATSSUBS, &id, QV_INT);
    if (id == -1)
        return false;
    record->m_id = id;
    // The id may have belonged to an earlier subscription that was stopped. If its note stayed,
    // BeginPost would refuse the posts of the new one. The note goes before the row is inserted,
    // so that no reader of the new row can still meet it.
    StoppedSubscriptions::Forget(id);
    CColumnWriter writer(m_database, TT_STATSSUBS, &id, QV_INT, CColumnWriter::InsertAtOnce);
    WriteStatusSubColumns(writer, *record);
    // record->m_id already holds the new id at this point, also when the insert fails. Only the
    // result tells whether the row was written.
    return writer.InsertRow();
}

// Does not note the subscription as stopped. RemoveRecords does that itself before it calls this,
// and a signal post made for a row deleted directly is not held back by StoppedSubscriptions.
bool CStatusSubDataProvider::DeleteRecord(int id)
{
    const int32_t key = id;
    return id != -1 && m_database->DeleteTicket(TT_STATSSUBS, &key, QV_INT);
}

bool CStatusSubDataProvider::UpdateRecord(int id, const StatusSubTableRecord& record)
{
    if (id == -1)
        return false;
    const int32_t key = id;
    CRowTransaction transaction(m_database);
    CColumnWriter writer(m_database, TT_STATSSUBS, &key, QV_INT, CColumnWriter::WriteAll);
    // When the transaction did not open, no column is written and Finish gets false. Otherwise it
    // gets the result of writing the columns, so that the row's change ends as one.
    return transaction.Finish(transaction.IsOpen() && WriteStatusSubColumns(writer, record));
}

bool CStatusSubDataProvider::UpdateLastStatusSignal(int id, const std::wstring& signal)
{
    const int32_t key = id;
    // An empty signal is refused, so this method cannot be used to clear the last signal.
    return id != -1 && !signal.empty() &&
           m_database->AddParameter(TT_STATSSUBS, &key, QV_INT, "STATSSUBS.LASTSIG", signal.c_str(), QV_LONG_TEXT);
}

bool CStatusSubDataProvider::UpdatePostedSignal(int id, const std::wstring& signal, bool delivered,
                                                const std::wstring& response)
{
    if (id == -1)
        return false;
    const int32_t key = id;
    const int32_t sendStatus = delivered ? 1 : 0;
    // The entries hold addresses, not values: sendStatus, signal and response must all live until
    // ChangeColumnsUnless returns. The send status is written in every case, while an empty signal
    // or response leaves the stored text alone. Example: a failed post with neither text changes
    // the send status to 0 and nothing else.
    std::vector<dl_MainInterface::SColumnChange> changes = {
        {"STATSSUBS.LASTSIGSENDSTATUS", nullptr, &sendStatus, QV_INT}};
    if (!signal.empty())
        changes.push_back({"STATSSUBS.LASTSIG", nullptr, signal.c_str(), QV_LONG_TEXT});
    if (!response.empty())
        changes.push_back({"STATSSUBS.RESPONSE", nullptr, response.c_str(), QV_LONG_TEXT});
    bool matched = false;
    return m_database->ChangeColumnsUnless(TT_STATSSUBS, &key, QV_INT, changes, nullptr, {}, matched);
}

bool CStatusSubDataProvider::UpdateJobIds(int id, const std::wstring& jobId, const std::wstring& jobPartId)
{
    if (id == -1)
        return false;
    const int32_t key = id;
    // Both columns are in the list even when an id is empty, unlike the optional texts of
    // UpdatePostedSignal. A caller that wants to change just one must pass the present value of
    // the other.
    const std::vector<dl_MainInterface::SColumnChange> changes = {
        {"STATSSUBS.JOBID", nullptr, jobId.c_str(), QV_TEXT}, {"STATSSUBS.JOBPARTID", nullptr, jobPartId.c_str(), QV_TEXT}};
    bool matched = false;
    return m_database->ChangeColumnsUnless(TT_STATSSUBS, &key, QV_INT, changes, nullptr, {}, matched);
}

bool CStatusSubDataProvider::GetRecords(const std::wstring& queueEntryId, const std::wstring& senderId,
                                        const std::wstring& jobId, const std::wstring& jobPartId, bool matchAll,
                                        std::vector<StatusSubTableRecord>& records)
{
    // With "OR" one equal value is enough. Example: queue entry "7" and job "J1" then also find a
    // row of job "J1" in queue entry "8"; with "AND" they do not.
    return SelectWhere({{"STATSSUBS.QENTRYID", queueEntryId},
                        {"STATSSUBS.SENDERID", senderId},
                        {"STATSSUBS.JOBID", jobId},
                        {"STATSSUBS.JOBPARTID", jobPartId}},
                       matchAll ? "AND" : "OR", records);
}

bool CStatusSubDataProvider::GetRecords(std::vector<StatusSubTableRecord>& records)
{
    dl_MultiValue query;
    SelectRows(query);
    CondList& conditions = query.m_conditions;
    // Finds the subscriptions with a repeat time whose last update does not lie in the future. The
    // database evaluates CURRENT_TIMESTAMP, so its clock counts and not that of this process. A
    // row with a NULL LASTUPDATE is not found, as a comparison with NULL is never true. Whether
    // the repeat time has passed is not tested here.
    conditions.push_back(CE_PUNCTUATION, "(");
    conditions.push_back(CE_COLUMN, "STATSSUBS.REPEATTIME");
    conditions.push_back(CE_OPERATOR, "IS NOT NULL");
    conditions.push_back(CE_PUNCTUATION, ")");
    conditions.push_back(CE_OPERATOR, "AND");
    conditions.push_back(CE_PUNCTUATION, "(");
    conditions.push_back(CE_COLUMN, "CURRENT_TIMESTAMP");
    conditions.push_back(CE_OPERATOR, ">=");
    conditions.push_back(CE_COLUMN, "STATSSUBS.LASTUPDATE");
    conditions.push_back(CE_PUNCTUATION, ")");
    return AppendRecords(query, records);
}

bool CStatusSubDataProvider::GetRecords(bool delivered, std::vector<StatusSubTableRecord>& records)
{
    // The same 1 and 0 that UpdatePostedSignal stores; the two must stay in step.
    const int32_t state = delivered ? 1 : 0;
    dl_MultiValue query;
    SelectRows(query);
    query.m_conditions.PushTerm("STATSSUBS.LASTSIGSENDSTATUS", QV_INT, &state);
    return AppendRecords(query, records);
}

bool CStatusSubDataProvider::GetRecords(std::wstring deviceId, std::wstring queueEntryId,
                                        std::vector<StatusSubTableRecord>& records)
{
    return SelectWhere({{"STATSSUBS.DEVICEID", deviceId}, {"STATSSUBS.QENTRYID", queueEntryId}}, "AND", records);
}

bool CStatusSubDataProvider::GetJobSignalRecords(const std::wstring& globalDeviceId,
                                                 const std::wstring& globalQueueEntryId,
                                                 const TicketTableRecord& entry,
                                                 std::vector<StatusSubTableRecord>& records)
{
    // Each of these ids must narrow its set, because an empty one would drop out of the condition.
    // Without the global queue entry id, for example, the first set would grow to all of the
    // sender's subscriptions on the device.
    if (globalDeviceId.empty() || globalQueueEntryId.empty() || entry.m_queueEntryId.empty())
        return false;
    // Example: device "D", global queue entry "-1" and an entry "7" of sender "S" with job "J1"
    // and no job part ask for the rows with D, -1 and S, or with 7, S and J1.
    const Terms global = {{"STATSSUBS.DEVICEID", globalDeviceId},
                          {"STATSSUBS.QENTRYID", globalQueueEntryId},
                          {"STATSSUBS.SENDERID", entry.m_senderId}};
    const Terms own = {{"STATSSUBS.QENTRYID", entry.m_queueEntryId},
                       {"STATSSUBS.SENDERID", entry.m_senderId},
                       {"STATSSUBS.JOBID", entry.m_jobId},
                       {"STATSSUBS.JOBPARTID", entry.m_jobPartId}};
    dl_MultiValue query;
    SelectSignalColumns(query);
    PushGroup(query.m_conditions, global);
    query.m_conditions.push_back(CE_OPERATOR, "OR");
    PushGroup(query.m_conditions, own);
    const bool ran = RunQuery(m_database, m_logger, query, GET_RECORDS, INSIDE_GET_RECORDS);
    // Both sets come in one read; the global one wins when it has rows, so
    // a row of both sets is only kept as global.
    std::vector<StatusSubTableRecord> globals;
    std::vector<StatusSubTableRecord> owns;
    Tuplist row;
    for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
    {
        // Only the fields of ReadSignalFields are filled. Such a record must not go to
        // UpdateRecord, which would write the unread fields over the stored ones.
        StatusSubTableRecord record;
        ReadSignalFields(row, record);
        // A connector-wide subscription answers for its own sender's jobs
        // only: an entry submitted without sender reaches only those made
        // without one, never every front end's.
        if (HoldsTerms(row, global) && !record.m_jobDetailLevel.empty()
            && SameId(record.m_senderId, entry.m_senderId))
            globals.push_back(std::move(record));
        else if (globals.empty() && HoldsTerms(row, own))
            owns.push_back(std::move(record));
    }
    // Own rows met before the first global one are already in owns, so the choice is made again
    // here. This makes the result independent of the order in which the rows come.
    std::vector<StatusSubTableRecord>& found = globals.empty() ? owns : globals;
    records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return ran;
}

bool CStatusSubDataProvider::GetRecord(StatusSubTableRecord& record, std::wstring deviceId, std::wstring senderId)
{
    dl_MultiValue query;
    SelectRows(query);
    PushTerms(query.m_conditions, {{"STATSSUBS.DEVICEID", deviceId}, {"STATSSUBS.SENDERID", senderId}}, "AND");
    RunQuery(m_database, m_logger, query, GET_RECORDS, INSIDE_GET_RECORDS);
    Tuplist row;
    // Exactly one row counts as found. With none or several the method returns false and leaves
    // the caller's record untouched.
    if (query.GetRecordCount() != 1 || !query.GetRecord(0, row))
        return false;
    record = ReadStatusSubRecord(row);
    return true;
}

bool CStatusSubDataProvider::GetRecordsCount(int& count)
{
    count = 0;
    dl_MultiValue query;
    // The rows are counted on this side, so reading the id column is enough.
    SelectRows(query, ID);
    const bool ran = RunQuery(m_database, m_logger, query, L"CStatusSubDataProvider::GetRecordsCount",
                              L"Inside CStatusSubDataProvider::GetRecordsCount");
    count = query.GetRecordCount();
    return ran;
}

bool CStatusSubDataProvider::RemoveRecords(const StatusSubTableRecord& record)
{
    // The URL is the one required field. It gives the parentheses below a term, and it keeps a
    // nearly empty record from matching the subscriptions of other receivers. A record with
    // nothing but a URL removes every subscription with that URL.
    if (record.m_url.empty())
        return false;
    dl_MultiValue query;
    SelectRows(query, ID);
    CondList& conditions = query.m_conditions;
    conditions.push_back(CE_PUNCTUATION, "(");
    PushTerms(conditions,
              {{"STATSSUBS.URL", record.m_url},
               {"STATSSUBS.REFID", record.m_referenceId},
               {"STATSSUBS.DEVICEID", record.m_deviceId},
               {"STATSSUBS.JOBID", record.m_jobId},
               {"STATSSUBS.JOBPARTID", record.m_jobPartId},
               {"STATSSUBS.QENTRYID", record.m_queueEntryId},
               {"STATSSUBS.SENDERID", record.m_senderId}},
              "AND");
    conditions.push_back(CE_PUNCTUATION, ")");
    if (!RunQuery(m_database, m_logger, query, L"CStatusSubDataProvider::RemoveRecords",
                  L"Inside CStatusSubDataProvider::RemoveRecords"))
        return false;
    // One failed delete does not end the loop; the other rows are still removed and the result is
    // false.
    bool removed = true;
    std::vector<int> stopped;
    Tuplist row;
    for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
    {
        // Noted first: once the row is gone, no signal made for it is posted.
        StoppedSubscriptions::Note(CellInt(row, ID));
        stopped.push_back(CellInt(row, ID));
        // DeleteRecord stands to the left of &&, so it also runs after an earlier delete has
        // failed.
        removed = DeleteRecord(CellInt(row, ID)) && removed;
    }
    // A post begun before the stop ends before the stop is answered, within
    // two post time-outs (its connection and request, then its answer).
    const auto deadline = std::chrono::steady_clock::now() + 2 * std::chrono::seconds(ConfigStore::GetPostTimeout());
    // All ids were noted before the first wait, so no new post begins for a later one meanwhile.
    // They share one deadline: with a post time-out of 30 seconds, ten subscriptions wait 60
    // seconds at most, just as one does. A wait that runs out is logged and does not change the
    // result.
    for (const int id : stopped)
    {
        if (!StoppedSubscriptions::AwaitPosts(id, deadline))
            m_logger->Log(1, L"CStatusSubDataProvider::RemoveRecords: a signal post of subscription %d is still "
                             L"under way; its channel is stopped all the same",
                          id);
    }
    return removed;
}

bool CStatusSubDataProvider::IsSubscribed(int id, const std::wstring& url, bool& subscribed)
{
    const int32_t key = id;
    dl_MultiValue query;
    Tuplist row;
    const ERowRead read = ReadRowByKey(m_database, m_logger, query, TT_STATSSUBS, "STATSSUBS.URL", ID, QV_INT, &key,
                                       L"CStatusSubDataProvider::IsSubscribed", row);
    // The URL is compared because the id may have passed to another subscription since the caller
    // read it. After a failed read subscribed is false as well, so the caller must check the
    // result before relying on it.
    subscribed = read == ERowRead::Read && CellText(row, "STATSSUBS.URL") == url;
    return read != ERowRead::Failed;
}

bool CStatusSubDataProvider::NeedStatusSubscription(const std::wstring& queueEntryId, const std::wstring& jobId,
                                                    const std::wstring& jobPartId, const std::wstring& senderId)
{
    // Without a job id or a sender the answer is that no subscription is needed.
    if (jobId.empty() || senderId.empty())
        return false;
    dl_MultiValue query;
    SelectRows(query, ID);
    CondList& conditions = query.m_conditions;
    conditions.push_back(CE_PUNCTUATION, "(");
    // The queue entry id counts also when it is empty.
    conditions.PushTerm("STATSSUBS.QENTRYID", QV_TEXT, queueEntryId.c_str());
    conditions.push_back(CE_OPERATOR, "AND");
    // The job id is not empty here, so at least one term always stands between the two operators.
    PushTerms(conditions, {{"STATSSUBS.JOBID", jobId}, {"STATSSUBS.JOBPARTID", jobPartId}}, "AND");
    conditions.push_back(CE_OPERATOR, "AND");
    conditions.PushTerm("STATSSUBS.SENDERID", QV_TEXT, senderId.c_str());
    conditions.push_back(CE_PUNCTUATION, ")");
    RunQuery(m_database, m_logger, query, L"CStatusSubDataProvider::NeedStatusSubscription", INSIDE_GET_RECORDS);
    return query.GetRecordCount() == 0;
}

bool CStatusSubDataProvider::NeedStatusSubscription(StatusSubTableRecord& record, int mode)
{
    // Mode 0 looks for a subscription of the job itself. Any other mode looks among the device's
    // subscriptions with queue entry "-1": mode 1 among those without a job detail level, the rest
    // among those with one.
    if (mode == 0)
        return NeedStatusSubscription(record.m_queueEntryId, record.m_jobId, record.m_jobPartId, record.m_senderId);
    std::vector<StatusSubTableRecord> globals;
    // The sender is passed empty and compared in the loop instead. As a search term an empty
    // sender would be skipped and match every sender; in the loop it matches only a subscription
    // without one.
    GetGlobalSubscriptionRecords(record.m_deviceId, L"-1", globals, mode == 1, L"");
    for (const StatusSubTableRecord& global : globals)
    {
        if (global.m_senderId == record.m_senderId)
        {
            // Tells the caller which subscription already covers the sender. Mode 0 does not set
            // the id.
            record.m_id = global.m_id;
            return false;
        }
    }
    return true;
}

bool CStatusSubDataProvider::GetGlobalSubscriptionRecords(std::wstring deviceId, std::wstring queueEntryId,
                                                          std::vector<StatusSubTableRecord>& records,
                                                          bool withoutJobDetails, std::wstring senderId)
{
    std::vector<StatusSubTableRecord> found;
    const bool ran = SelectWhere({{"STATSSUBS.DEVICEID", deviceId},
                                  {"STATSSUBS.QENTRYID", queueEntryId},
                                  {"STATSSUBS.SENDERID", senderId}},
                                 "AND", found);
    for (StatusSubTableRecord& record : found)
    {
        // The job detail level is sorted out here and not in the query, as PushTerms cannot ask
        // for an empty value. Example: with withoutJobDetails true a record with an empty level is
        // kept, with false it is passed over.
        if (record.m_jobDetailLevel.empty() == withoutJobDetails)
            records.push_back(std::move(record));
    }
    return ran;
}
