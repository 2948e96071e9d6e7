/*
 * Reads and writes the rows of the CONTENT table and tells which local files those rows still
 * name. Reads build a dl_MultiValue query, run it through the shared query helpers and turn the
 * result cells into ContentTableRecord fields; writes hand a record's fields to a CColumnWriter.
 * An id of -1 stands for "no row" throughout. Inserts store local paths with forward slashes, and
 * the lookups by path or file name rely on that form. These lookups split long lists, or page
 * through the table, so that no single query grows without bound.
 */
#include "ContentDataProvider.h"

#include "Logger.h"
#include "ProviderSupport.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <iterator>
#include <limits>

namespace
{
const char* const CONTENTID = "CONTENT.CONTENTID";
const char* const CACHED_FILE = "CONTENT.CACFILEPATH";
const char* const PREVIEW_FILE = "CONTENT.PREVIEWCACFILEPATH";
// Paths or names asked for in one query.
const size_t TEXTS_PER_QUERY = 200;
// Rows read at a time when every row is read.
const int ROWS_PER_PAGE = 10000;

// Takes its own copy, so the caller's text is untouched: "C:\cache\a.pdf" gives "C:/cache/a.pdf".
// Inserted paths and the paths asked for both pass through here, which is what lets them be
// compared as plain text.
std::wstring WithForwardSlashes(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

// Runs ask on the texts (with forward slashes, empty ones left out) a
// batch at a time; false at the first batch it answers false for.
bool ForEachBatch(const std::vector<std::wstring>& texts,
                  const std::function<bool(const std::set<std::wstring>&)>& ask)
{
    // A set, so texts that are equal once their slashes are turned count once towards the batch
    // size.
    std::set<std::wstring> batch;
    for (auto text = texts.begin(); text != texts.end(); ++text)
    {
        if (!text->empty())
            batch.insert(WithForwardSlashes(*text));
        // The end-of-list test stands outside the check for empty texts, so a trailing empty text
        // still sends what has been gathered. With 450 different texts ask runs three times, on
        // 200, 200 and 50; with none, or only empty ones, it never runs and the result is true.
        if ((batch.size() == TEXTS_PER_QUERY || std::next(text) == texts.end()) && !batch.empty())
        {
            if (!ask(batch))
                return false;
            batch.clear();
        }
    }
    return true;
}

// Adds "column comparison value" to the query's conditions as one more
// alternative ("OR").
void PushAlternative(dl_MultiValue& query, const char* column, const std::wstring& value, const char* comparison)
{
    // The first term gets no "OR" before it. PushTerm brackets each term but nothing brackets the
    // whole chain, so adding an "AND" to such a query would change what it selects.
    if (!query.m_conditions.empty())
        query.m_conditions.push_back(CE_OPERATOR, "OR");
    query.m_conditions.PushTerm(column, QV_TEXT, value.c_str(), comparison);
}

// GetElement leaves the element unchanged when the row has no such cell, so the fresh cell makes a
// missing value read as an empty text.
std::wstring ResultText(const dl_MultiValue& query, int index, const char* column)
{
    TupElement cell;
    query.GetElement(index, column, cell);
    return cell.GetText();
}

// Adds to stored the asked names that end a cached or preview path of the
// rows read.
void AddNamedFiles(const dl_MultiValue& query, const std::set<std::wstring>& asked, std::set<std::wstring>& stored)
{
    for (int index = 0; index < query.GetRecordCount(); ++index)
    {
        for (const char* column : {CACHED_FILE, PREVIEW_FILE})
        {
            const std::wstring path = ResultText(query, index, column);
            // "D:/cache/a.pdf" gives "a.pdf". Without a slash rfind returns npos, and npos + 1
            // wraps to 0, so the whole text is the name. An empty path gives an empty name, which
            // the caller has already kept out of asked.
            const std::wstring name = path.substr(path.rfind(L'/') + 1);
            if (asked.count(name) > 0)
                stored.insert(name);
        }
    }
}

// The record's columns in their order; local paths turned to forward
// slashes when asked.
bool WriteContentColumns(CColumnWriter& writer, const ContentTableRecord& record, bool forwardSlashes)
{
    const auto path = [forwardSlashes](const std::wstring& text) {
        return forwardSlashes ? WithForwardSlashes(text) : text;
    };
    // The page count carries a flag of its own: 12 is passed as set, 0 as not set.
    return writer.Text("CONTENT.QENTRYID", record.m_queueEntryId)
        .Text("CONTENT.RUN_ID", record.m_runId)
        .Text("CONTENT.REMOTEURL", record.m_remoteUrl)
        .Text("CONTENT.CACFILEPATH", path(record.m_cachedFilePath))
        .Text("CONTENT.PREVIEWREMOTEURL", record.m_previewRemoteUrl)
        .Text("CONTENT.PREVIEWCACFILEPATH", path(record.m_previewCachedFilePath))
        .Int("CONTENT.CACHESTAT", record.m_cacheState)
        .Text("CONTENT.DISPLAYNAME", record.m_displayName)
        .Int("CONTENT.NPAGES", record.m_pageCount, record.m_pageCount != 0)
        .Text("CONTENT.FILETYPE", record.m_fileType)
        .Stamp("CONTENT.CACHEDATE", record.m_cacheDate)
        .Stamp("CONTENT.LASTMODDATE", record.m_lastModificationDate)
        .Result();
}

// Fills the record from a row; the run id stays as it was when the row has
// none.
void ReadContentRecord(const Tuplist& row, ContentTableRecord& record)
{
    record.m_contentId = CellInt(row, CONTENTID);
    // The present run id is the fallback of the read, so a record that is filled again can keep an
    // earlier run id; a newly made record ends up with an empty one.
    record.m_runId = row["CONTENT.RUN_ID"].GetText(record.m_runId);
    record.m_queueEntryId = CellText(row, "CONTENT.QENTRYID");
    record.m_remoteUrl = CellText(row, "CONTENT.REMOTEURL");
    record.m_cachedFilePath = CellText(row, "CONTENT.CACFILEPATH");
    record.m_cacheState = CellInt(row, "CONTENT.CACHESTAT");
    record.m_displayName = CellText(row, "CONTENT.DISPLAYNAME");
    record.m_pageCount = CellInt(row, "CONTENT.NPAGES");
    record.m_fileType = CellText(row, "CONTENT.FILETYPE");
    record.m_cacheDate = CellStamp(row, "CONTENT.CACHEDATE");
    record.m_lastModificationDate = CellStamp(row, "CONTENT.LASTMODDATE");
    record.m_previewRemoteUrl = CellText(row, "CONTENT.PREVIEWREMOTEURL");
    record.m_previewCachedFilePath = CellText(row, "CONTENT.PREVIEWCACFILEPATH");
}

// Adds to records without emptying it. The row only points at cells owned by query, so each record
// is filled while query is still alive.
void AppendRecords(const dl_MultiValue& query, std::vector<ContentTableRecord>& records)
{
    Tuplist row;
    for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
    {
        ContentTableRecord record;
        ReadContentRecord(row, record);
        records.push_back(record);
    }
}
} // namespace

CContentDataProvider::CContentDataProvider() : CContentDataProvider(CDatabaseFactory().GetDatabaseInterface()) {}

// Keeps the database pointer without owning it; the interface has to outlive this provider.
CContentDataProvider::CContentDataProvider(dl_MainInterface* database)
    : m_database(database), m_logger(Logger::Initialise())
{
}

// Finds the row by queue entry and run id together. The result is -1 both when the query yields no
// row and when it fails, so a caller can't tell the two apart.
int CContentDataProvider::GetContentId(const std::wstring& queueEntryId, const std::wstring& runId)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_CONTENT);
    query.InsertKeys(1, CONTENTID);
    query.m_conditions.PushTerm("CONTENT.QENTRYID", QV_TEXT, queueEntryId.c_str());
    query.m_conditions.push_back(CE_OPERATOR, "AND");
    query.m_conditions.PushTerm("CONTENT.RUN_ID", QV_TEXT, runId.c_str());
    Tuplist row;
    if (!RunSingleRowQuery(m_database, m_logger, query, L"CContentDataProvider::GetContentId", row))
        return -1;
    return CellInt(row, CONTENTID);
}

bool CContentDataProvider::AddRecord(ContentTableRecord* record)
{
    if (!record)
        return false;
    // The id starts at -1 and is checked afterwards, so a new id that was not delivered is noticed
    // before anything is inserted.
    int32_t id = -1;
    m_database->GenerateNewID(TT_CONTENT, &id, QV_INT);
    if (id == -1)
        return false;
    // Set before the insert, so the caller's record carries the new id even when the insert then
    // returns false.
    record->m_contentId = id;
    return InsertRecord(m_database, id, *record);
}

bool CContentDataProvider::InsertRecord(dl_MainInterface* database, int32_t contentId,
                                        const ContentTableRecord& record)
{
    CColumnWriter writer(database, TT_CONTENT, &contentId, QV_INT, CColumnWriter::InsertAtOnce);
    WriteContentColumns(writer, record, true);
    return writer.InsertRow();
}

bool CContentDataProvider::DeleteRecord(int contentId)
{
    if (contentId == -1)
    {
        m_logger->Log(5, L"%ls", L"CContentDataProvider::DeleteRecord() Failed since contentID == -1");
        return false;
    }
    const int32_t key = contentId;
    return m_database->DeleteTicket(TT_CONTENT, &key, QV_INT);
}

bool CContentDataProvider::GetRecord(int contentId, ContentTableRecord* record)
{
    assert(record != nullptr);
    if (contentId == -1 || !record)
        return false;
    const int32_t key = contentId;
    // Declared before row because row's cells point into query, which must still exist when the
    // record is read.
    dl_MultiValue query;
    Tuplist row;
    if (!SelectRowByKey(m_database, m_logger, query, TT_CONTENT, "CONTENT.*", CONTENTID, QV_INT, &key,
                        L"CContentDataProvider::GetRecords", row))
        return false;
    ReadContentRecord(row, *record);
    return true;
}

bool CContentDataProvider::GetUncachedRecords(std::vector<ContentTableRecord>& records)
{
    const int32_t NOT_CACHED = 0;
    dl_MultiValue query;
    query.InsertTickettype(1, TT_CONTENT);
    // Only these four columns are selected, so the other fields of the records hold no stored
    // data. Treat them as partial rows, not as something to write back.
    query.InsertKeys(4, CONTENTID, "CONTENT.QENTRYID", "CONTENT.CACFILEPATH", "CONTENT.CACHESTAT");
    query.m_conditions.PushTerm("CONTENT.CACHESTAT", QV_INT, &NOT_CACHED);
    const bool ran = RunQuery(m_database, m_logger, query, L"CContentDataProvider::GetUncachedRecords",
                              L"Inside CContentDataProvider::GetUncachedRecords");
    // Runs whether or not the query succeeded; after a failure records keeps what it held plus any
    // rows that did arrive, and only the return value tells.
    AppendRecords(query, records);
    return ran;
}

bool CContentDataProvider::GetRecords(const std::wstring& queueEntryId, std::vector<ContentTableRecord>& records)
{
    if (queueEntryId.empty())
    {
        m_logger->Log(5, L"%ls", L"CContentDataProvider::GetRecords()-> Empty QueuEntry");
        return false;
    }
    dl_MultiValue query;
    query.InsertTickettype(1, TT_CONTENT);
    query.InsertKeys(1, "CONTENT.*");
    query.m_conditions.PushTerm("CONTENT.QENTRYID", QV_TEXT, queueEntryId.c_str());
    const bool ran = RunQuery(m_database, m_logger, query, L"CContentDataProvider::GetRecords",
                              L"Inside CContentDataProvider::GetRecords");
    AppendRecords(query, records);
    return ran;
}

bool CContentDataProvider::UpdateRecord(int contentId, const ContentTableRecord& record)
{
    if (contentId == -1)
        return false;
    const int32_t key = contentId;
    CRowTransaction transaction(m_database);
    CColumnWriter writer(m_database, TT_CONTENT, &key, QV_INT, CColumnWriter::WriteAll);
    // The columns are written only if the transaction opened, because && stops at a false IsOpen.
    // Finish receives the combined outcome and its answer is the result. The local paths are
    // written just as the record holds them.
    return transaction.Finish(transaction.IsOpen() && WriteContentColumns(writer, record, false));
}

// Found paths are added to stored in their forward-slash form, whatever form they were asked in,
// so the caller must compare in that form. When a later batch fails, the finds of earlier ones
// remain in stored although the result is false.
bool CContentDataProvider::GetStoredCachedFiles(const std::vector<std::wstring>& paths,
                                                std::set<std::wstring>& stored)
{
    return ForEachBatch(paths, [&](const std::set<std::wstring>& batch) {
        dl_MultiValue query;
        query.InsertTickettype(1, TT_CONTENT);
        query.InsertKeys(1, CACHED_FILE);
        for (const std::wstring& path : batch)
            PushAlternative(query, CACHED_FILE, path, "=");
        if (!RunQuery(m_database, m_logger, query, L"CContentDataProvider::GetStoredCachedFiles",
                      L"Inside CContentDataProvider::GetStoredCachedFiles"))
            return false;
        for (int index = 0; index < query.GetRecordCount(); ++index)
        {
            const std::wstring path = ResultText(query, index, CACHED_FILE);
            // Compared again here, exactly, since the database may treat texts as equal that
            // differ, for example in case.
            if (batch.count(path) > 0)
                stored.insert(path);
        }
        return true;
    });
}

bool CContentDataProvider::GetStoredFileNames(const std::vector<std::wstring>& names, std::set<std::wstring>& stored)
{
    std::set<std::wstring> asked;
    for (const std::wstring& name : names)
    {
        if (!name.empty())
            asked.insert(name);
    }
    // Without this a list of empty names would give a query with no conditions, which selects the
    // whole table.
    if (asked.empty())
        return true;
    // Each name needs two LIKE terms, so 200 names already make 400. Beyond that one pass over the
    // table replaces the growing condition.
    if (asked.size() > TEXTS_PER_QUERY)
        return FindFileNamesInAllRows(asked, stored);
    dl_MultiValue query;
    query.InsertTickettype(1, TT_CONTENT);
    query.InsertKeys(2, CACHED_FILE, PREVIEW_FILE);
    // "_" and "%" in a name only widen the match; the names are compared
    // whole below.
    for (const std::wstring& name : asked)
    {
        PushAlternative(query, CACHED_FILE, L"%" + name, "LIKE");
        PushAlternative(query, PREVIEW_FILE, L"%" + name, "LIKE");
    }
    if (!RunQuery(m_database, m_logger, query, L"CContentDataProvider::GetStoredFileNames",
                  L"Inside CContentDataProvider::GetStoredFileNames"))
        return false;
    AddNamedFiles(query, asked, stored);
    return true;
}

bool CContentDataProvider::FindFileNamesInAllRows(const std::set<std::wstring>& asked, std::set<std::wstring>& stored)
{
    // The ids are compared with ">", so starting at the lowest int32 lets negative ids through as
    // well.
    int32_t after = std::numeric_limits<int32_t>::min();
    while (true)
    {
        // A new query for each page, since conditions and result rows would otherwise pile up on
        // the old one.
        dl_MultiValue query;
        query.InsertTickettype(1, TT_CONTENT);
        query.InsertKeys(3, CONTENTID, CACHED_FILE, PREVIEW_FILE);
        query.m_conditions.PushTerm(CONTENTID, QV_INT, &after, ">");
        // Ascending order makes the last row of a page the one with the highest id, from which the
        // next page goes on. Because pages start after an id and not at a row count, rows deleted
        // in between do not shift the later ones.
        query.SetOrder(CONTENTID, false);
        query.SetLimit(ROWS_PER_PAGE);
        if (!RunQuery(m_database, m_logger, query, L"CContentDataProvider::FindFileNamesInAllRows",
                      L"Inside CContentDataProvider::FindFileNamesInAllRows"))
            return false;
        AddNamedFiles(query, asked, stored);
        // A page that is not full is the last: 25000 rows are read as 10000, 10000 and 5000, while
        // exactly 20000 take a third, empty page. Returning here also keeps the index below from
        // becoming -1.
        if (query.GetRecordCount() < ROWS_PER_PAGE)
            return true;
        TupElement last;
        query.GetElement(query.GetRecordCount() - 1, CONTENTID, last);
        after = last.GetInt();
    }
}
