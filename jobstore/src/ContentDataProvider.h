#pragma once

#include "DataProviders.h"
#include "DatabaseInterface.h"

class Logger;

// The CONTENT table: the content files of queue entries.
class CContentDataProvider : public IContentDataProvider
{
public:
    CContentDataProvider();
    explicit CContentDataProvider(dl_MainInterface* database);

    int GetContentId(const std::wstring& queueEntryId, const std::wstring& runId) override;
    bool AddRecord(ContentTableRecord* record) override;
    bool DeleteRecord(int contentId) override;
    bool GetRecord(int contentId, ContentTableRecord* record) override;
    bool GetRecords(const std::wstring& queueEntryId, std::vector<ContentTableRecord>& records) override;
    bool GetUncachedRecords(std::vector<ContentTableRecord>& records) override;
    bool UpdateRecord(int contentId, const ContentTableRecord& record) override;
    bool GetStoredCachedFiles(const std::vector<std::wstring>& paths, std::set<std::wstring>& stored) override;
    bool GetStoredFileNames(const std::vector<std::wstring>& names, std::set<std::wstring>& stored) override;

    // Inserts the record's row under a content id made beforehand, in one
    // statement (also inside a transaction, where no id may be made).
    static bool InsertRecord(dl_MainInterface* database, int32_t contentId, const ContentTableRecord& record);

private:
    // GetStoredFileNames for many names: every row read once, a page at a
    // time by its key.
    bool FindFileNamesInAllRows(const std::set<std::wstring>& asked, std::set<std::wstring>& stored);

    dl_MainInterface* m_database;
    Logger* m_logger;
};
