/*
 * Keeps the JDFTICKET table, one row to a queue entry, keyed by the text id in QENTRYID. Single
 * columns go through ReadText, ReadInt and WriteInt or straight to the database interface, whole
 * rows through FillRecord and the column writers, and lists through queries whose rows are walked
 * from last to first. Changes that touch several rows or columns run in a CRowTransaction or as
 * one conditional write, so that an entry is not left half changed. New ids are made before such a
 * transaction opens and reach the caller's records only once it has finished well. First pages of
 * the queue are kept in m_firstPages; later pages are read each time.
 */
#include "TicketDataProvider.h"

#include "ContentDataProvider.h"
#include "Logger.h"
#include "ProviderSupport.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace
{
const char* const QENTRYID = "JDFTICKET.QENTRYID";

// Expects a row selected with "JDFTICKET.*", since it asks for nearly every column. A column added
// to the record has to be added here and in InsertTicket or WriteSetFields as well, or it is
// written and not read back, or the reverse.
void FillRecord(const Tuplist& row, TicketTableRecord& record)
{
    record.m_previewCachedFilePath = CellText(row, "JDFTICKET.PREVIEWCACHEDFILEPATH");
    record.m_previewRemoteUrl = CellText(row, "JDFTICKET.PREVIEWREMOTEURL");
    record.m_queueEntryId = CellText(row, QENTRYID);
    record.m_jdf = CellText(row, "JDFTICKET.JDF");
    record.m_holdDeviceId = CellText(row, "JDFTICKET.HOLDDEVID");
    record.m_jmfReturnUrl = CellText(row, "JDFTICKET.JMFRETURL");
    record.m_uploadUrl = CellText(row, "JDFTICKET.UPLOADURL");
    record.m_senderId = CellText(row, "JDFTICKET.SENDERID");
    record.m_submissionTime = CellStamp(row, "JDFTICKET.SUBTIME");
    record.m_lastUpdateTime = CellStamp(row, "JDFTICKET.LASTUPDATETIME");
    record.m_queueSubmissionParams = CellText(row, "JDFTICKET.QSUBSPARAMS");
    record.m_statusMessage = CellText(row, "JDFTICKET.STATUSMSG");
    record.m_status = CellInt(row, "JDFTICKET.STATUS");
    record.m_state = CellInt(row, "JDFTICKET.STATE");
    record.m_prevState = CellInt(row, "JDFTICKET.PREVSTATE");
    record.m_jobId = CellText(row, "JDFTICKET.JOBID");
    record.m_jobPartId = CellText(row, "JDFTICKET.JOBPARTID");
    record.m_jdfSendStatus = CellInt(row, "JDFTICKET.JDFSENDSTATUS");
    record.m_endStep = CellInt(row, "JDFTICKET.ENDSTEP");
}
} // namespace

CTicketDataProvider::CTicketDataProvider() : CTicketDataProvider(CDatabaseFactory().GetDatabaseInterface()) {}

// The page cache gets the same database and the table it depends on, so that a kept page is tied
// to the state of JDFTICKET.
CTicketDataProvider::CTicketDataProvider(dl_MainInterface* database)
    : m_database(database), m_logger(Logger::Initialise()), m_firstPages(database, TT_JDFTICKET)
{
}

// Reads into a local first, so text keeps its old value when the id is empty or the read fails.
bool CTicketDataProvider::ReadText(const std::wstring& id, const char* column, std::wstring& text)
{
    std::wstring read;
    if (id.empty() || !m_database->GetParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, column, &read, QV_TEXT))
        return false;
    text = read;
    return true;
}

// The local starts with the caller's value, so a read that writes nothing hands that value back.
// RestoreState depends on this: its -1 survives when there is no previous state. An empty id is
// not turned away here; callers that want this check it themselves.
bool CTicketDataProvider::ReadInt(const std::wstring& id, const char* column, int& value)
{
    int32_t read = value;
    const bool done = m_database->GetParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, column, &read, QV_INT);
    value = read;
    return done;
}

bool CTicketDataProvider::WriteInt(const std::wstring& id, const char* column, int value)
{
    const int32_t written = value;
    return m_database->AddParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, column, &written, QV_INT);
}

// Takes only a record without an id, so an entry that is already stored cannot be inserted a
// second time under a new one.
bool CTicketDataProvider::AddTicket(TicketTableRecord* record)
{
    if (!record || !record->m_queueEntryId.empty())
        return false;
    std::wstring id;
    m_database->GenerateNewID(TT_JDFTICKET, &id, QV_TEXT);
    // The id starts empty and GenerateNewID's effect is judged by it alone: still empty means that
    // no id was made.
    if (id.empty())
        return false;
    record->m_queueEntryId = id;
    return InsertTicket(id, *record);
}

// Inserts the ticket row, then its content rows, as one unit. The steps object is called twice
// inside the transaction: TicketRowWritten after the ticket row and RowsWritten after the last
// content row. The second can still call everything off by returning false.
bool CTicketDataProvider::AddQueueEntry(TicketTableRecord* ticket, std::vector<ContentTableRecord>& contents,
                                        INewQueueEntrySteps& steps)
{
    if (!ticket || !ticket->m_queueEntryId.empty())
        return false;
    // Every id is made before the transaction begins.
    std::wstring id;
    m_database->GenerateNewID(TT_JDFTICKET, &id, QV_TEXT);
    // -1 marks a content id that was not made. With three contents the list starts as -1, -1, -1;
    // if the second call makes none, the count below is 1 and the method returns before any row is
    // written.
    std::vector<int32_t> contentIds(contents.size(), -1);
    for (int32_t& contentId : contentIds)
        m_database->GenerateNewID(TT_CONTENT, &contentId, QV_INT);
    if (id.empty() || std::count(contentIds.begin(), contentIds.end(), -1) != 0)
        return false;

    CRowTransaction transaction(m_database);
    bool written = transaction.IsOpen() && InsertTicket(id, *ticket);
    if (written)
        steps.TicketRowWritten(id);
    // The loop ends at the first insert that fails, because written is part of its condition.
    for (size_t i = 0; written && i < contents.size(); ++i)
    {
        // A copy carries the new entry id, so the caller's contents stay as they were if a later
        // row or the finish fails.
        ContentTableRecord row = contents[i];
        row.m_queueEntryId = id;
        written = CContentDataProvider::InsertRecord(m_database, contentIds[i], row);
    }
    // RowsWritten is reached only when every row is in; its answer becomes the transaction's.
    written = written && steps.RowsWritten(id);
    // Finish is called on failure too, with false, and its own result counts: rows written without
    // a good finish are not reported as stored.
    if (!transaction.Finish(written))
        return false;
    // From here the rows are stored, so the ids may be shown to the caller. contentIds[i] belongs
    // to contents[i], as both follow the same order.
    ticket->m_queueEntryId = id;
    for (size_t i = 0; i < contents.size(); ++i)
    {
        contents[i].m_queueEntryId = id;
        contents[i].m_contentId = contentIds[i];
    }
    return true;
}

// The key comes from the id argument and not from the record, whose own id is still empty when
// AddQueueEntry calls. The two marks JDFSENDSTATUS and ENDSTEP are not written, so a new row holds
// for them whatever the table gives. JDF and QSUBSPARAMS are long text and must name that type;
// the other texts use the writer's default.
bool CTicketDataProvider::InsertTicket(const std::wstring& id, const TicketTableRecord& record)
{
    return CColumnWriter(m_database, TT_JDFTICKET, TextKey(id), QV_TEXT, CColumnWriter::InsertAtOnce)
        .Text("JDFTICKET.JDF", record.m_jdf, QV_LONG_TEXT)
        .Text("JDFTICKET.HOLDDEVID", record.m_holdDeviceId)
        .Text("JDFTICKET.JMFRETURL", record.m_jmfReturnUrl)
        .Text("JDFTICKET.PREVIEWCACHEDFILEPATH", record.m_previewCachedFilePath)
        .Text("JDFTICKET.PREVIEWREMOTEURL", record.m_previewRemoteUrl)
        .Text("JDFTICKET.UPLOADURL", record.m_uploadUrl)
        .Text("JDFTICKET.SENDERID", record.m_senderId)
        .Stamp("JDFTICKET.SUBTIME", record.m_submissionTime)
        .Stamp("JDFTICKET.LASTUPDATETIME", record.m_lastUpdateTime)
        .Text("JDFTICKET.QSUBSPARAMS", record.m_queueSubmissionParams, QV_LONG_TEXT)
        .Text("JDFTICKET.STATUSMSG", record.m_statusMessage)
        .Int("JDFTICKET.STATUS", record.m_status)
        .Int("JDFTICKET.STATE", record.m_state)
        .Int("JDFTICKET.PREVSTATE", record.m_prevState)
        .Text("JDFTICKET.JOBID", record.m_jobId)
        .Text("JDFTICKET.JOBPARTID", record.m_jobPartId)
        .InsertRow();
}

// Folds a missing row and a failed read into one false. Use ReadTicketRecord where the difference
// matters.
bool CTicketDataProvider::GetTicketRecord(const std::wstring& id, TicketTableRecord* record)
{
    return ReadTicketRecord(id, record) == ERowRead::Read;
}

// The record is filled only when the result is Read; on every other path it is left untouched. An
// empty id is Missing without a query, and so is a null record in a build where the assert is off.
ERowRead CTicketDataProvider::ReadTicketRecord(const std::wstring& id, TicketTableRecord* record)
{
    if (id.empty())
        return ERowRead::Missing;
    assert(record != nullptr);
    if (!record)
        return ERowRead::Missing;
    dl_MultiValue query;
    Tuplist row;
    const ERowRead read = ReadRowByKey(m_database, m_logger, query, TT_JDFTICKET, "JDFTICKET.*", QENTRYID, QV_TEXT,
                                       id.c_str(), L"CTicketDataProvider::GetTicketRecord", row);
    // Any result other than Read goes back unchanged, so the caller can tell a row that is not
    // there from a read that failed.
    if (read != ERowRead::Read)
        return read;
    // The column's collation ignores trailing spaces: an id that differs
    // from the stored one in them names no entry.
    if (CellText(row, QENTRYID) != id)
        return ERowRead::Missing;
    FillRecord(row, *record);
    return read;
}

bool CTicketDataProvider::RemoveTicket(const std::wstring& id)
{
    m_logger->Log(5, L"Inside CTicketDataProvider::RemoveTicket");
    return m_database->DeleteTicket(TT_JDFTICKET, TextKey(id), QV_TEXT);
}

// The transaction makes the columns count together or not at all. WriteSetFields opens none of its
// own.
bool CTicketDataProvider::UpdateTicketRecord(const std::wstring& id, const TicketTableRecord& record)
{
    if (id.empty())
        return false;
    CRowTransaction transaction(m_database);
    return transaction.Finish(transaction.IsOpen() && WriteSetFields(id, record));
}

// Must run inside the caller's transaction, as in UpdateTicketRecord and ChangeTicketIf. PREVSTATE
// and ENDSTEP are not among its columns: ChangeTicketIf writes the previous state itself, and the
// end step has its own writers.
bool CTicketDataProvider::WriteSetFields(const std::wstring& id, const TicketTableRecord& record)
{
    return CColumnWriter(m_database, TT_JDFTICKET, TextKey(id), QV_TEXT, CColumnWriter::WriteAll)
        .Text("JDFTICKET.HOLDDEVID", record.m_holdDeviceId)
        .Text("JDFTICKET.JDF", record.m_jdf, QV_LONG_TEXT)
        .Text("JDFTICKET.JMFRETURL", record.m_jmfReturnUrl)
        .Text("JDFTICKET.PREVIEWCACHEDFILEPATH", record.m_previewCachedFilePath)
        .Text("JDFTICKET.PREVIEWREMOTEURL", record.m_previewRemoteUrl)
        .Text("JDFTICKET.JOBID", record.m_jobId)
        .Text("JDFTICKET.JOBPARTID", record.m_jobPartId)
        .Stamp("JDFTICKET.LASTUPDATETIME", record.m_lastUpdateTime)
        .Text("JDFTICKET.QSUBSPARAMS", record.m_queueSubmissionParams, QV_LONG_TEXT)
        .Text("JDFTICKET.SENDERID", record.m_senderId)
        .Int("JDFTICKET.STATUS", record.m_status)
        .Int("JDFTICKET.STATE", record.m_state)
        .Text("JDFTICKET.STATUSMSG", record.m_statusMessage)
        .Stamp("JDFTICKET.SUBTIME", record.m_submissionTime)
        .Text("JDFTICKET.UPLOADURL", record.m_uploadUrl)
        .Int("JDFTICKET.JDFSENDSTATUS", record.m_jdfSendStatus)
        .Result();
}

// Reads the entry under a row lock, lets decide look at it and fill in the change, then writes the
// change with the content rows to add and to remove. If decide returns false nothing is written
// and the result is false, the same as for a missing row or a failed write. Because decide runs
// while the row is locked, others that want this row wait for it.
bool CTicketDataProvider::ChangeTicketIf(const std::wstring& id, const TicketChange& decide,
                                         std::vector<ContentTableRecord>& added, const std::vector<int32_t>& removed)
{
    if (id.empty())
        return false;
    // Every id is made before the transaction begins.
    std::vector<int32_t> contentIds(added.size(), -1);
    // As in AddQueueEntry, an id still at -1 means none was made, and the method ends before it
    // takes the lock.
    for (int32_t& contentId : contentIds)
        m_database->GenerateNewID(TT_CONTENT, &contentId, QV_INT);
    if (std::count(contentIds.begin(), contentIds.end(), -1) != 0)
        return false;

    CRowTransaction transaction(m_database);
    bool found = false;
    TicketTableRecord now;
    TicketTableRecord change;
    // The order matters: the lock comes before the read, so what decide sees in now cannot be
    // changed by another writer before the new values are written. LockRow succeeding is not
    // enough, as found tells whether there is a row.
    bool written = transaction.IsOpen() && m_database->LockRow(TT_JDFTICKET, TextKey(id), QV_TEXT, found) && found &&
                   GetTicketRecord(id, &now) && decide(now, change);
    // -1 means no state. With now at 3 and the change at 5, PREVSTATE becomes 3 and STATE 5. If
    // the change carries no state, PREVSTATE stays, so a later RestoreState still goes back to the
    // right one.
    if (written && change.m_state != -1 && now.m_state != -1)
        written = WriteInt(id, "JDFTICKET.PREVSTATE", now.m_state);
    written = written && WriteSetFields(id, change);
    for (size_t i = 0; written && i < added.size(); ++i)
    {
        ContentTableRecord row = added[i];
        row.m_queueEntryId = id;
        written = CContentDataProvider::InsertRecord(m_database, contentIds[i], row);
    }
    // Removals come after the insertions and, like them, stop at the first failure, which then
    // undoes the whole change.
    for (size_t i = 0; written && i < removed.size(); ++i)
        written = m_database->DeleteTicket(TT_CONTENT, &removed[i], QV_INT);
    if (!transaction.Finish(written))
        return false;
    // Only now do the caller's added records get their ids; after any failure they are as they
    // were passed in.
    for (size_t i = 0; i < added.size(); ++i)
    {
        added[i].m_queueEntryId = id;
        added[i].m_contentId = contentIds[i];
    }
    return true;
}

// Replaces the JDF only if the row still holds the expected text and an allowed mark, so that a
// text stored by someone else meanwhile is not overwritten. The answer is Stored when the row
// holds jdf with its marks, Replaced when it holds something else, and NotStored when the input is
// empty, the row is gone or the database fails.
ITicketDataProvider::EJDFStore CTicketDataProvider::StoreJDFIf(const std::wstring& id, const std::wstring& expected,
                                                                const std::wstring& jdf,
                                                                std::optional<int32_t> sendStatus,
                                                                const std::vector<int32_t>& marksAllowed,
                                                                std::optional<int32_t> endStep)
{
    // The changes hold pointers into jdf, sendStatus and endStep, so these must stay alive and
    // unchanged until the database call has returned. A mark that is not given is left out, and
    // its column keeps its value.
    std::vector<dl_MainInterface::SColumnChange> changes = {{"JDFTICKET.JDF", nullptr, jdf.c_str(), QV_LONG_TEXT}};
    if (sendStatus)
        changes.push_back({"JDFTICKET.JDFSENDSTATUS", nullptr, &*sendStatus, QV_INT});
    if (endStep)
        changes.push_back({"JDFTICKET.ENDSTEP", nullptr, &*endStep, QV_INT});
    const dl_MainInterface::SIntOneOf marks{"JDFTICKET.JDFSENDSTATUS", marksAllowed};
    bool changed = false;
    if (id.empty() || jdf.empty()
        || !m_database->ChangeColumnsIfText(TT_JDFTICKET, TextKey(id), QV_TEXT, changes, "JDFTICKET.JDF", expected,
                                            &marks, changed))
        return JDFStore_NotStored;
    if (changed)
        return JDFStore_Stored;
    // Nothing written: the row is gone, holds jdf already, another text or
    // a mark not allowed.
    dl_MultiValue query;
    Tuplist row;
    // A row that cannot be found counts as NotStored, not as Replaced: there is no other text that
    // took its place.
    if (!SelectRowByKey(m_database, m_logger, query, TT_JDFTICKET, "JDFTICKET.*", QENTRYID,
                        QV_TEXT, id.c_str(), L"CTicketDataProvider::StoreJDFIf", row))
        return JDFStore_NotStored;
    // Suppose A was expected and B is to be stored. If the row already holds B, from an earlier
    // try for instance, the code goes on and answers Stored; if it holds C, the answer is
    // Replaced. With marksAllowed 1 and 2, a row holding B with mark 3 is Replaced too. An empty
    // marksAllowed allows every mark.
    const int32_t mark = CellInt(row, "JDFTICKET.JDFSENDSTATUS");
    if (CellText(row, "JDFTICKET.JDF") != jdf
        || (!marksAllowed.empty() && std::find(marksAllowed.begin(), marksAllowed.end(), mark) == marksAllowed.end()))
        return JDFStore_Replaced;
    // The marks go with the text, whoever stored it.
    if ((sendStatus && !WriteInt(id, "JDFTICKET.JDFSENDSTATUS", *sendStatus))
        || (endStep && !WriteInt(id, "JDFTICKET.ENDSTEP", *endStep)))
        return JDFStore_NotStored;
    return JDFStore_Stored;
}

// Returns whether the read worked, not whether there was a text: for a row without one the result
// can be true while jdf keeps its old value.
bool CTicketDataProvider::GetJDF(const std::wstring& id, std::wstring& jdf)
{
    _BLOB text;
    const bool done = m_database->GetParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, "JDFTICKET.JDF", &text, QV_LONG_TEXT);
    if (done && text.HasText())
        jdf = text.GetText();
    return done;
}

// Writes without looking at the present text, unlike StoreJDFIf. An empty text is refused, so a
// stored JDF cannot be blanked this way.
bool CTicketDataProvider::UpdateJDF(const std::wstring& id, const std::wstring& jdf)
{
    if (jdf.empty())
        return false;
    return m_database->AddParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, "JDFTICKET.JDF", jdf.c_str(), QV_LONG_TEXT);
}

bool CTicketDataProvider::GetHoldDeviceID(const std::wstring& id, std::wstring& deviceId)
{
    return ReadText(id, "JDFTICKET.HOLDDEVID", deviceId);
}

bool CTicketDataProvider::GetSenderID(const std::wstring& id, std::wstring& senderId)
{
    return ReadText(id, "JDFTICKET.SENDERID", senderId);
}

bool CTicketDataProvider::GetTicketStatusMsg(const std::wstring& id, std::wstring& message)
{
    return ReadText(id, "JDFTICKET.STATUSMSG", message);
}

// The id is checked here because ReadInt does not do it.
bool CTicketDataProvider::GetTicketStatus(const std::wstring& id, int& status)
{
    return !id.empty() && ReadInt(id, "JDFTICKET.STATUS", status);
}

bool CTicketDataProvider::UpdateTicketStatus(const std::wstring& id, int status)
{
    return WriteInt(id, "JDFTICKET.STATUS", status);
}

// Only the id must not be empty; an empty message is written like any other.
bool CTicketDataProvider::UpdateTicketStatusMsg(const std::wstring& id, const std::wstring& message)
{
    if (id.empty())
        return false;
    return m_database->AddParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, "JDFTICKET.STATUSMSG", message.c_str(),
                                    QV_TEXT);
}

// Answers only when job and sender name exactly one entry. A job with two parts from the same
// sender gives two rows and so false, with jobPartId and id left alone; IsJobPresent is the method
// that accepts several.
bool CTicketDataProvider::GetQentryID(const std::wstring& jobId, const std::wstring& senderId,
                                      std::wstring& jobPartId, std::wstring& id)
{
    if (jobId.empty() || senderId.empty())
        return false;
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    // The first argument is the number of column names that follow. The two must be changed
    // together, here and in the other queries.
    query.InsertKeys(2, QENTRYID, "JDFTICKET.JOBPARTID");
    query.m_conditions.PushTerm("JDFTICKET.JOBID", QV_TEXT, jobId.c_str());
    query.m_conditions.push_back(CE_OPERATOR, "AND");
    query.m_conditions.PushTerm("JDFTICKET.SENDERID", QV_TEXT, senderId.c_str());
    RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetQentryID",
             L"inside CTicketDataProvider::GetQentryID");
    Tuplist row;
    if (query.GetRecordCount() != 1 || !query.GetRecord(0, row))
        return false;
    id = CellText(row, QENTRYID);
    jobPartId = CellText(row, "JDFTICKET.JOBPARTID");
    return true;
}

// Walks from the last row to the first: three rows are taken as 2, 1, 0. Rows that cannot be
// fetched and rows without an id are left out, so the list may be shorter than the record count.
std::list<std::wstring> CTicketDataProvider::ReversedIds(dl_MultiValue& query)
{
    std::list<std::wstring> ids;
    Tuplist row;
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (!query.GetRecord(i, row))
            continue;
        std::wstring id = CellText(row, QENTRYID);
        if (!id.empty())
            ids.push_back(std::move(id));
    }
    return ids;
}

// Differs from GetAllQueueEntryIDs only in the case of its last letter, but is limited to one
// device. The device term is set even when deviceId is empty; that does not mean all devices.
std::list<std::wstring> CTicketDataProvider::GetAllQueueEntryIds(std::wstring deviceId)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, QENTRYID);
    query.m_conditions.PushTerm("JDFTICKET.HOLDDEVID", QV_TEXT, deviceId.c_str());
    RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetAllQueueEntryIds",
             L"inside CTicketDataProvider::GetAllQueueEntryIds");
    return ReversedIds(query);
}

std::list<std::wstring> CTicketDataProvider::GetAllQueueEntryIDs()
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, QENTRYID);
    RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetAllQueueEntryIDs",
             L"Inside CTicketDataProvider::GetAllQueueEntryIDs");
    return ReversedIds(query);
}

// Sets just the condition; ReadQueueEntries adds the table and the columns, so they must not be
// added here as well.
bool CTicketDataProvider::GetQueueEntries(const std::wstring& deviceId, std::vector<TicketTableRecord>& entries)
{
    dl_MultiValue query;
    query.m_conditions.PushTerm("JDFTICKET.HOLDDEVID", QV_TEXT, deviceId.c_str());
    return ReadQueueEntries(query, entries);
}

bool CTicketDataProvider::GetQueueEntries(std::vector<TicketTableRecord>& entries)
{
    dl_MultiValue query;
    return ReadQueueEntries(query, entries);
}

// Appends up to count entries whose ids lie below after, or the first ones when after is empty. A
// caller goes on by passing the last id it received. No device means the whole queue.
bool CTicketDataProvider::GetQueueEntryPage(const std::optional<std::wstring>& deviceId, const std::wstring& after,
                                            int count, std::vector<TicketTableRecord>& entries)
{
    if (after.empty())
    {
        // A small queue is all in its first page: kept while the table is
        // unchanged, for the next answer.
        const std::wstring key = std::to_wstring(count) + (deviceId ? L"/" + *deviceId : L"");
        // The key keeps different requests apart. A count of 50 gives "50" for the whole queue and
        // "50/A" for device A, while a device given as an empty text gives "50/", which is not the
        // key of the whole queue.
        const auto page = m_firstPages.Get(key, false, [&](std::vector<TicketTableRecord>& read) {
            return ReadQueueEntryPage(deviceId, after, count, read);
        });
        // No page means that the read failed; entries is untouched then.
        if (!page)
            return false;
        // Copied and not moved, since the kept page has to serve later calls too.
        entries.insert(entries.end(), page->begin(), page->end());
        return true;
    }
    return ReadQueueEntryPage(deviceId, after, count, entries);
}

bool CTicketDataProvider::ReadQueueEntryPage(const std::optional<std::wstring>& deviceId, const std::wstring& after,
                                             int count, std::vector<TicketTableRecord>& entries)
{
    dl_MultiValue query;
    if (deviceId)
        query.m_conditions.PushTerm("JDFTICKET.HOLDDEVID", QV_TEXT, deviceId->c_str());
    // The AND is needed only when a device term stands before it; without a device the id
    // comparison is the whole condition.
    if (!after.empty())
    {
        if (deviceId)
            query.m_conditions.push_back(CE_OPERATOR, "AND");
        query.m_conditions.push_back(CE_COLUMN, QENTRYID);
        query.m_conditions.push_back(CE_OPERATOR, "<");
        TupElement value;
        value.InsertTupValue(QV_TEXT, QENTRYID, after.c_str());
        query.m_conditions.push_back(CE_VALUE, &value);
    }
    // Read as the table keeps them; ReadQueueEntries turns them round.
    query.SetOrder(QENTRYID, true);
    query.SetLimit(count);
    // Read into a vector of its own, because only this page is to be turned round and not what
    // entries already holds.
    std::vector<TicketTableRecord> page;
    if (!ReadQueueEntries(query, page))
        return false;
    // If the query yields 9, 8, 7, ReadQueueEntries returns 7, 8, 9, and the reverse iterators
    // restore 9, 8, 7. Without this the last entry of a page would not be the one to continue
    // from.
    entries.insert(entries.end(), std::make_move_iterator(page.rbegin()), std::make_move_iterator(page.rend()));
    return true;
}

// An empty senderId drops the sender term and so finds the job's entries from every sender,
// whereas GetQentryID refuses it.
bool CTicketDataProvider::GetJobQueueEntries(const std::wstring& jobId, const std::wstring& senderId,
                                             std::vector<TicketTableRecord>& entries)
{
    dl_MultiValue query;
    query.m_conditions.PushTerm("JDFTICKET.JOBID", QV_TEXT, jobId.c_str());
    if (!senderId.empty())
    {
        query.m_conditions.push_back(CE_OPERATOR, "AND");
        query.m_conditions.PushTerm("JDFTICKET.SENDERID", QV_TEXT, senderId.c_str());
    }
    return ReadQueueEntries(query, entries);
}

// The caller may set conditions, order and limit beforehand. Only the five selected fields are
// filled, the others keep the defaults of a new record, so these entries are not fit to be written
// back. Rows are appended from last to first; a failed query adds nothing.
bool CTicketDataProvider::ReadQueueEntries(dl_MultiValue& query, std::vector<TicketTableRecord>& entries)
{
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(5, QENTRYID, "JDFTICKET.JOBID", "JDFTICKET.JOBPARTID", "JDFTICKET.STATE", "JDFTICKET.STATUSMSG");
    if (!RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetQueueEntries",
                  L"Inside CTicketDataProvider::GetQueueEntries"))
        return false;
    entries.reserve(entries.size() + query.GetRecordCount());
    Tuplist row;
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (!query.GetRecord(i, row))
            continue;
        TicketTableRecord entry;
        entry.m_queueEntryId = CellText(row, QENTRYID);
        entry.m_jobId = CellText(row, "JDFTICKET.JOBID");
        entry.m_jobPartId = CellText(row, "JDFTICKET.JOBPARTID");
        entry.m_state = CellInt(row, "JDFTICKET.STATE");
        entry.m_statusMessage = CellText(row, "JDFTICKET.STATUSMSG");
        entries.push_back(std::move(entry));
    }
    return true;
}

// Returns ids, not records, for the entries of one device in one state.
std::list<std::wstring> CTicketDataProvider::GetTicketRecords(std::wstring deviceId, int state)
{
    const int32_t wanted = state;
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, QENTRYID);
    query.m_conditions.PushTerm("JDFTICKET.HOLDDEVID", QV_TEXT, deviceId.c_str());
    query.m_conditions.push_back(CE_OPERATOR, "AND");
    query.m_conditions.PushTerm("JDFTICKET.STATE", QV_INT, &wanted);
    RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetTicketRecords",
             L"Inside CTicketDataProvider::GetTicketRecords");
    return ReversedIds(query);
}

// Saves the present state in PREVSTATE before it sets the new one: from 3 to 5 leaves PREVSTATE 3
// and STATE 5. The transaction keeps the pair together. If no state is read, previous stays -1,
// which RestoreState takes as nothing to go back to. ChangeJDFState is the form that also checks
// the present state.
bool CTicketDataProvider::SetJDFState(std::wstring id, int state)
{
    int previous = -1;
    CRowTransaction transaction(m_database);
    return transaction.Finish(transaction.IsOpen() && ReadInt(id, "JDFTICKET.STATE", previous) &&
                              WriteInt(id, "JDFTICKET.PREVSTATE", previous) && WriteInt(id, "JDFTICKET.STATE", state));
}

// Writes a printer's report unless the entry is already removed, completed or aborted, so that a
// late report cannot reopen it. True means that the question was settled, not that something was
// written: finished tells whether the entry had come to its end before.
bool CTicketDataProvider::UpdatePrinterStatus(const std::wstring& id, int status, const std::wstring& message,
                                              int state, bool& finished, bool marksEnd)
{
    // Queue entry states that are final, and the removal's.
    const int32_t REMOVED = 4;
    const int32_t COMPLETED = 7;
    const int32_t ABORTED = 8;
    finished = false;
    if (id.empty())
        return false;
    const int32_t newStatus = status;
    const int32_t newState = state;
    // The second member names a column to copy from; where it is null the value is taken from the
    // pointer. PREVSTATE stands before STATE so that it gets the old state even where a database
    // assigns from left to right.
    std::vector<dl_MainInterface::SColumnChange> changes = {
        {"JDFTICKET.STATUS", nullptr, &newStatus, QV_INT},
        {"JDFTICKET.STATUSMSG", nullptr, message.c_str(), QV_TEXT},
        {"JDFTICKET.PREVSTATE", "JDFTICKET.STATE", nullptr, QV_INT},
        {"JDFTICKET.STATE", nullptr, &newState, QV_INT}};
    // An end carries what is due after it in the same write.
    const int32_t endStep = EndStep_Audits;
    // With marksEnd, a report of state 7 or 8 adds the end step; any other state leaves ENDSTEP
    // alone. In one write, an end cannot be stored without the work that is due after it.
    if (marksEnd && (state == COMPLETED || state == ABORTED))
        changes.push_back({"JDFTICKET.ENDSTEP", nullptr, &endStep, QV_INT});
    bool matched = false;
    // The check of the state and the change are one database call, so no other writer can finish
    // the entry between them.
    if (!m_database->ChangeColumnsUnless(TT_JDFTICKET, TextKey(id), QV_TEXT, changes, "JDFTICKET.STATE",
                                         {REMOVED, COMPLETED, ABORTED}, matched))
        return false;
    if (matched)
        return true;
    // Not changed: no row, a final or removed one, or one that holds these
    // values.
    dl_MultiValue query;
    Tuplist row;
    if (!SelectRowByKey(m_database, m_logger, query, TT_JDFTICKET, "JDFTICKET.STATE", QENTRYID, QV_TEXT, TextKey(id),
                        L"CTicketDataProvider::UpdatePrinterStatus", row))
        return false;
    const int32_t now = CellInt(row, "JDFTICKET.STATE");
    // A row at 7 gives finished true. A row at 5 that already held just these values gives
    // finished false; both return true. A row that is gone has already returned false above.
    finished = now == REMOVED || now == COMPLETED || now == ABORTED;
    return true;
}

bool CTicketDataProvider::UpdateEndStep(const std::wstring& id, int endStep)
{
    return !id.empty() && WriteInt(id, "JDFTICKET.ENDSTEP", endStep);
}

// Moves the entry on only if it is still in the state from, and keeps that state in PREVSTATE.
// False covers both a failed call and another state. If two callers try to go from 3 to 5, the
// second finds 5 and gets false, so the result tells who made the change.
bool CTicketDataProvider::ChangeJDFState(const std::wstring& id, int from, int state)
{
    bool changed = false;
    return !id.empty() &&
           m_database->ChangeIntsIf(TT_JDFTICKET, TextKey(id), QV_TEXT,
                                    {{"JDFTICKET.PREVSTATE", "JDFTICKET.STATE", 0}, {"JDFTICKET.STATE", nullptr, state}},
                                    "JDFTICKET.STATE", from, changed) &&
           changed;
}

// Goes back to the previous state only while the entry is still in the state from, so a state set
// by someone else meanwhile is kept. PREVSTATE itself is not changed.
bool CTicketDataProvider::RestoreStateFrom(const std::wstring& id, int from)
{
    bool changed = false;
    return !id.empty() &&
           m_database->ChangeIntsIf(TT_JDFTICKET, TextKey(id), QV_TEXT, {{"JDFTICKET.STATE", "JDFTICKET.PREVSTATE", 0}},
                                    "JDFTICKET.STATE", from, changed) &&
           changed;
}

bool CTicketDataProvider::GetJDFState(std::wstring id, int& state)
{
    return ReadInt(id, "JDFTICKET.STATE", state);
}

// Goes back whatever the present state is; RestoreStateFrom is the form with a condition.
// PREVSTATE keeps its value, so a second call sets the same state again.
bool CTicketDataProvider::RestoreState(std::wstring id)
{
    // Without a previous state (PREVSTATE NULL, or no row) STATE stays.
    int previous = -1;
    return ReadInt(id, "JDFTICKET.PREVSTATE", previous) && previous != -1 &&
           WriteInt(id, "JDFTICKET.STATE", previous);
}

// An empty jobPartId leaves that term out and matches any part of the job. Several matches are
// fine: the id of the first row returned is given, and as no order is set, callers should not
// count on which one that is. Without a match id is unchanged.
bool CTicketDataProvider::IsJobPresent(const std::wstring& jobId, const std::wstring& jobPartId,
                                       const std::wstring& senderId, std::wstring& id)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, QENTRYID);
    CondList& conditions = query.m_conditions;
    conditions.push_back(CE_PUNCTUATION, "(");
    conditions.PushTerm("JDFTICKET.JOBID", QV_TEXT, jobId.c_str());
    if (!jobPartId.empty())
    {
        conditions.push_back(CE_OPERATOR, "AND");
        conditions.PushTerm("JDFTICKET.JOBPARTID", QV_TEXT, jobPartId.c_str());
    }
    conditions.push_back(CE_OPERATOR, "AND");
    conditions.PushTerm("JDFTICKET.SENDERID", QV_TEXT, senderId.c_str());
    conditions.push_back(CE_PUNCTUATION, ")");
    RunQuery(m_database, m_logger, query, L"CTicketDataProvider::IsJobPresent",
             L"Inside CTicketDataProvider::IsJobPresent");
    Tuplist row;
    if (query.GetRecordCount() < 1 || !query.GetRecord(0, row))
        return false;
    id = CellText(row, QENTRYID);
    return true;
}

// Appends to ids and keeps what is there. The result tells whether the query ran, so an empty
// answer can be told from a failure.
bool CTicketDataProvider::GetRecords(std::list<std::wstring>& ids, int jdfSendState)
{
    const int32_t wanted = jdfSendState;
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, QENTRYID);
    query.m_conditions.PushTerm("JDFTICKET.JDFSENDSTATUS", QV_INT, &wanted);
    const bool ran = RunQuery(m_database, m_logger, query, L"CTicketDataProvider::GetTicketRecords",
                              L"Inside CTicketDataProvider::GetTicketRecords");
    ids.splice(ids.end(), ReversedIds(query));
    return ran;
}

// Appends the entries that carry one mark, with id and state. The status message is filled in only
// for those pending a return, by joining a second query on the id.
bool CTicketDataProvider::GetMarkedQueueEntries(int jdfSendState, std::vector<TicketTableRecord>& entries)
{
    const int32_t wanted = jdfSendState;
    const int32_t PENDING_RETURN = 6;
    // Marks where the new entries begin, so that the loop at the end leaves the caller's earlier
    // ones alone.
    const size_t first = entries.size();
    // Both columns are in the mark's index: no row is read.
    dl_MultiValue marked;
    marked.InsertTickettype(1, TT_JDFTICKET);
    marked.InsertKeys(2, QENTRYID, "JDFTICKET.STATE");
    marked.m_conditions.PushTerm("JDFTICKET.JDFSENDSTATUS", QV_INT, &wanted);
    // Only the rows of those pending a return are read, for their text.
    dl_MultiValue pending;
    pending.InsertTickettype(1, TT_JDFTICKET);
    pending.InsertKeys(2, QENTRYID, "JDFTICKET.STATUSMSG");
    pending.m_conditions.PushTerm("JDFTICKET.JDFSENDSTATUS", QV_INT, &wanted);
    pending.m_conditions.push_back(CE_OPERATOR, "AND");
    pending.m_conditions.PushTerm("JDFTICKET.STATE", QV_INT, &PENDING_RETURN);
    const wchar_t* const name = L"CTicketDataProvider::GetMarkedQueueEntries";
    // Both queries run before entries is touched, so a failure adds nothing.
    if (!Run(marked, name) || !Run(pending, name))
        return false;
    entries.reserve(first + marked.GetRecordCount());
    VisitRows(marked, [&](const Tuplist& row) {
        entries.emplace_back();
        entries.back().m_queueEntryId = CellText(row, QENTRYID);
        entries.back().m_state = CellInt(row, "JDFTICKET.STATE");
    });
    std::map<std::wstring, std::wstring> messages;
    VisitRows(pending, [&](const Tuplist& row) {
        messages[CellText(row, QENTRYID)] = CellText(row, "JDFTICKET.STATUSMSG");
    });
    for (size_t i = first; i < entries.size(); ++i)
    {
        const auto message = messages.find(entries[i].m_queueEntryId);
        // The two queries run one after the other, so a row may change between them. An entry that
        // was pending in the first but is missing from the second simply keeps an empty-handed
        // record without a message, and one found only in the second is not added.
        if (entries[i].m_state == PENDING_RETURN && message != messages.end())
            entries[i].m_statusMessage = message->second;
    }
    return true;
}

// Collects the entries that still need work, by two conditions that exclude each other. State 5
// comes from the first query; state 7 with mark -2 from the second; state 7 with another mark from
// neither. State 4, the removal's in UpdatePrinterStatus, is below 7 and so counts as unfinished
// here.
bool CTicketDataProvider::GetEntriesToCarryOn(std::vector<TicketTableRecord>& entries)
{
    const int32_t COMPLETED = 7;
    const int32_t ABORTED = 8;
    const int32_t RETURN_FAILED = -2;
    // Not finished: ranges of the STATE index.
    dl_MultiValue unfinished;
    CondList& open = unfinished.m_conditions;
    // NULL needs a term of its own: in SQL a comparison with NULL is not true, so neither range
    // would find such a row.
    open.push_back(CE_COLUMN, "JDFTICKET.STATE");
    open.push_back(CE_OPERATOR, "IS NULL");
    open.push_back(CE_OPERATOR, "OR");
    open.PushTerm("JDFTICKET.STATE", QV_INT, &COMPLETED, "<");
    open.push_back(CE_OPERATOR, "OR");
    open.PushTerm("JDFTICKET.STATE", QV_INT, &ABORTED, ">");
    // Finished with the return failed: one range of the mark's index.
    dl_MultiValue failed;
    CondList& returns = failed.m_conditions;
    // PushTerm compares for equality unless an operator is given as its last argument.
    returns.PushTerm("JDFTICKET.JDFSENDSTATUS", QV_INT, &RETURN_FAILED);
    returns.push_back(CE_OPERATOR, "AND");
    returns.PushTerm("JDFTICKET.STATE", QV_INT, &COMPLETED, ">=");
    returns.push_back(CE_OPERATOR, "AND");
    returns.PushTerm("JDFTICKET.STATE", QV_INT, &ABORTED, "<=");
    // Both queries must succeed before the first entry is added.
    for (dl_MultiValue* query : {&unfinished, &failed})
    {
        query->InsertTickettype(1, TT_JDFTICKET);
        query->InsertKeys(6, QENTRYID, "JDFTICKET.STATE", "JDFTICKET.STATUS", "JDFTICKET.STATUSMSG",
                          "JDFTICKET.JDFSENDSTATUS", "JDFTICKET.LASTUPDATETIME");
        if (!Run(*query, L"CTicketDataProvider::GetEntriesToCarryOn"))
            return false;
    }
    entries.reserve(entries.size() + unfinished.GetRecordCount() + failed.GetRecordCount());
    // The unfinished entries come first and then those whose return failed, each group from its
    // last row to its first.
    for (const dl_MultiValue* query : {&unfinished, &failed})
    {
        VisitRows(*query, [&](const Tuplist& row) {
            entries.emplace_back();
            TicketTableRecord& entry = entries.back();
            entry.m_queueEntryId = CellText(row, QENTRYID);
            entry.m_state = CellInt(row, "JDFTICKET.STATE");
            entry.m_status = CellInt(row, "JDFTICKET.STATUS");
            entry.m_statusMessage = CellText(row, "JDFTICKET.STATUSMSG");
            entry.m_jdfSendStatus = CellInt(row, "JDFTICKET.JDFSENDSTATUS");
            entry.m_lastUpdateTime = CellStamp(row, "JDFTICKET.LASTUPDATETIME");
        });
    }
    return true;
}

// Hands each entry to take as it is read and builds no list, which suits a walk over the whole
// table. False means that the query failed and take was not called.
bool CTicketDataProvider::VisitEntryStatuses(const EntryVisit& take)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(6, QENTRYID, "JDFTICKET.STATE", "JDFTICKET.STATUS", "JDFTICKET.SENDERID", "JDFTICKET.JOBID",
                     "JDFTICKET.JOBPARTID");
    if (!Run(query, L"CTicketDataProvider::VisitEntryStatuses"))
        return false;
    VisitRows(query, [&](const Tuplist& row) {
        // A new record for each row, so nothing carries over from the row before. It ends with the
        // call, so take must copy what it wants to keep.
        TicketTableRecord entry;
        entry.m_queueEntryId = CellText(row, QENTRYID);
        if (entry.m_queueEntryId.empty())
            return;
        entry.m_state = CellInt(row, "JDFTICKET.STATE");
        entry.m_status = CellInt(row, "JDFTICKET.STATUS");
        entry.m_senderId = CellText(row, "JDFTICKET.SENDERID");
        entry.m_jobId = CellText(row, "JDFTICKET.JOBID");
        entry.m_jobPartId = CellText(row, "JDFTICKET.JOBPARTID");
        take(entry);
    });
    return true;
}

bool CTicketDataProvider::Run(dl_MultiValue& query, const wchar_t* name)
{
    return RunQuery(m_database, m_logger, query, name, std::wstring(L"Inside ") + name);
}

// Goes from the last row to the first, as ReversedIds does, and passes over rows that cannot be
// fetched. All calls share one Tuplist, so visit must copy what it keeps.
void CTicketDataProvider::VisitRows(const dl_MultiValue& query, const std::function<void(const Tuplist& row)>& visit)
{
    Tuplist row;
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (query.GetRecord(i, row))
            visit(row);
    }
}

// The id is only read, but the non-const reference means that a caller must pass a variable and
// not a temporary.
bool CTicketDataProvider::Update_JDFSendStatus(std::wstring& id, int jdfSendState)
{
    return WriteInt(id, "JDFTICKET.JDFSENDSTATUS", jdfSendState);
}

// Unlike ReadInt, changes the caller's value only on success. A read that succeeds without
// delivering a number gives -1.
bool CTicketDataProvider::GetJDFSendStatus(const std::wstring& id, int& jdfSendState)
{
    int32_t read = -1;
    if (id.empty() || !m_database->GetParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, "JDFTICKET.JDFSENDSTATUS", &read,
                                                QV_INT))
        return false;
    jdfSendState = read;
    return true;
}

bool CTicketDataProvider::UpdateLastUpdateTime(const std::wstring& id, const TimeStamp& time)
{
    return !id.empty() && m_database->AddParameter(TT_JDFTICKET, TextKey(id), QV_TEXT, "JDFTICKET.LASTUPDATETIME",
                                                   &time, QV_TIMESTAMP);
}
