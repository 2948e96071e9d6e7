#pragma once

#include "DataProviders.h"
#include "DatabaseInterface.h"

#include <utility>

class Logger;

// The STATSSUBS table: JMF status subscriptions.
class CStatusSubDataProvider : public IStatusSubDataProvider
{
public:
    CStatusSubDataProvider();
    explicit CStatusSubDataProvider(dl_MainInterface* database);

    bool AddRecord(StatusSubTableRecord* record) override;
    bool DeleteRecord(int id) override;
    bool GetRecords(const std::wstring& queueEntryId, const std::wstring& senderId, const std::wstring& jobId,
                    const std::wstring& jobPartId, bool matchAll, std::vector<StatusSubTableRecord>& records) override;
    bool GetRecords(std::vector<StatusSubTableRecord>& records) override;
    bool GetRecords(bool delivered, std::vector<StatusSubTableRecord>& records) override;
    bool UpdateRecord(int id, const StatusSubTableRecord& record) override;
    bool UpdateLastStatusSignal(int id, const std::wstring& signal) override;
    bool UpdatePostedSignal(int id, const std::wstring& signal, bool delivered,
                            const std::wstring& response) override;
    bool NeedStatusSubscription(StatusSubTableRecord& record, int mode) override;
    bool RemoveRecords(const StatusSubTableRecord& record) override;
    bool IsSubscribed(int id, const std::wstring& url, bool& subscribed) override;
    bool GetRecordsCount(int& count) override;
    bool GetGlobalSubscriptionRecords(std::wstring deviceId, std::wstring queueEntryId,
                                      std::vector<StatusSubTableRecord>& records, bool withoutJobDetails,
                                      std::wstring senderId) override;
    bool GetJobSignalRecords(const std::wstring& globalDeviceId, const std::wstring& globalQueueEntryId,
                             const TicketTableRecord& entry, std::vector<StatusSubTableRecord>& records) override;
    bool UpdateJobIds(int id, const std::wstring& jobId, const std::wstring& jobPartId) override;
    bool GetRecord(StatusSubTableRecord& record, std::wstring deviceId, std::wstring senderId) override;

    // True when the sender has no subscription of this job yet.
    virtual bool NeedStatusSubscription(const std::wstring& queueEntryId, const std::wstring& jobId,
                                        const std::wstring& jobPartId, const std::wstring& senderId);
    // The subscriptions of the device and queue entry (each when not empty).
    virtual bool GetRecords(std::wstring deviceId, std::wstring queueEntryId,
                            std::vector<StatusSubTableRecord>& records);

private:
    using Terms = std::vector<std::pair<const char*, std::wstring>>;

    // Runs a query selecting whole rows and appends their records.
    bool AppendRecords(dl_MultiValue& query, std::vector<StatusSubTableRecord>& records);
    // Runs a query on whole rows where the terms with a value hold, joined
    // by the operator.
    bool SelectWhere(const Terms& terms, const char* joiner, std::vector<StatusSubTableRecord>& records);

    dl_MainInterface* m_database;
    Logger* m_logger;
};
