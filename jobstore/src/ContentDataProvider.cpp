#include "ContentDataProvider.h"

#include "Logger.h"
#include "ProviderSupport.h"

#include <algorithm>
#include <cassert>

namespace
{
const char* const CONTENTID = "CONTENT.CONTENTID";

std::wstring WithForwardSlashes(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

// The record's columns in their order; local paths turned to forward
// slashes when asked.
bool WriteContentColumns(CColumnWriter& writer, const ContentTableRecord& record, bool forwardSlashes)
{
    const auto path = [forwardSlashes](const std::wstring& text) {
        return forwardSlashes ? WithForwardSlashes(text) : text;
    };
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

CContentDataProvider::CContentDataProvider(dl_MainInterface* database)
    : m_database(database), m_logger(Logger::Initialise())
{
}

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
    int32_t id = -1;
    m_database->GenerateNewID(TT_CONTENT, &id, QV_INT);
    if (id == -1)
        return false;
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
    query.InsertKeys(4, CONTENTID, "CONTENT.QENTRYID", "CONTENT.CACFILEPATH", "CONTENT.CACHESTAT");
    query.m_conditions.PushTerm("CONTENT.CACHESTAT", QV_INT, &NOT_CACHED);
    const bool ran = RunQuery(m_database, m_logger, query, L"CContentDataProvider::GetUncachedRecords",
                              L"Inside CContentDataProvider::GetUncachedRecords");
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
    return transaction.Finish(transaction.IsOpen() && WriteContentColumns(writer, record, false));
}

bool CContentDataProvider::IsCachedFileStored(const std::wstring& path, bool& stored)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_CONTENT);
    query.InsertKeys(1, CONTENTID);
    const std::wstring storedPath = WithForwardSlashes(path);
    query.m_conditions.PushTerm("CONTENT.CACFILEPATH", QV_TEXT, storedPath.c_str());
    if (!RunQuery(m_database, m_logger, query, L"CContentDataProvider::IsCachedFileStored",
                  L"Inside CContentDataProvider::IsCachedFileStored"))
        return false;
    stored = query.GetRecordCount() > 0;
    return true;
}
