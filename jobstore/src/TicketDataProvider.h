#pragma once

#include "KeptReads.h"

#include "DataProviders.h"
#include "DatabaseInterface.h"

class Logger;

// The JDFTICKET table: one row per queue entry.
class CTicketDataProvider : public ITicketDataProvider
{
public:
    CTicketDataProvider();
    explicit CTicketDataProvider(dl_MainInterface* database);

    bool AddTicket(TicketTableRecord* record) override;
    bool AddQueueEntry(TicketTableRecord* ticket, std::vector<ContentTableRecord>& contents,
                       INewQueueEntrySteps& steps) override;
    bool GetTicketRecord(const std::wstring& id, TicketTableRecord* record) override;
    ERowRead ReadTicketRecord(const std::wstring& id, TicketTableRecord* record) override;
    bool RemoveTicket(const std::wstring& id) override;
    bool UpdateTicketRecord(const std::wstring& id, const TicketTableRecord& record) override;
    bool GetJDF(const std::wstring& id, std::wstring& jdf) override;
    bool UpdateJDF(const std::wstring& id, const std::wstring& jdf) override;
    bool GetHoldDeviceID(const std::wstring& id, std::wstring& deviceId) override;
    bool GetSenderID(const std::wstring& id, std::wstring& senderId) override;
    bool GetTicketStatus(const std::wstring& id, int& status) override;
    bool UpdateTicketStatus(const std::wstring& id, int status) override;
    bool GetTicketStatusMsg(const std::wstring& id, std::wstring& message) override;
    bool UpdateTicketStatusMsg(const std::wstring& id, const std::wstring& message) override;
    bool GetQentryID(const std::wstring& jobId, const std::wstring& senderId, std::wstring& jobPartId,
                     std::wstring& id) override;
    std::list<std::wstring> GetAllQueueEntryIds(std::wstring deviceId) override;
    std::list<std::wstring> GetAllQueueEntryIDs() override;
    bool GetQueueEntries(const std::wstring& deviceId, std::vector<TicketTableRecord>& entries) override;
    bool GetQueueEntries(std::vector<TicketTableRecord>& entries) override;
    bool GetQueueEntryPage(const std::optional<std::wstring>& deviceId, const std::wstring& after, int count,
                           std::vector<TicketTableRecord>& entries) override;
    bool GetJobQueueEntries(const std::wstring& jobId, const std::wstring& senderId,
                            std::vector<TicketTableRecord>& entries) override;
    std::list<std::wstring> GetTicketRecords(std::wstring deviceId, int state) override;
    bool RestoreState(std::wstring id) override;
    bool SetJDFState(std::wstring id, int state) override;
    bool UpdatePrinterStatus(const std::wstring& id, int status, const std::wstring& message, int state,
                             bool& finished, bool marksEnd = false) override;
    bool UpdateEndStep(const std::wstring& id, int endStep) override;
    bool ChangeJDFState(const std::wstring& id, int from, int state) override;
    bool RestoreStateFrom(const std::wstring& id, int from) override;
    bool GetJDFState(std::wstring id, int& state) override;
    bool IsJobPresent(const std::wstring& jobId, const std::wstring& jobPartId, const std::wstring& senderId,
                      std::wstring& id) override;
    bool GetRecords(std::list<std::wstring>& ids, int jdfSendState) override;
    bool GetMarkedQueueEntries(int jdfSendState, std::vector<TicketTableRecord>& entries) override;
    bool GetEntriesToCarryOn(std::vector<TicketTableRecord>& entries) override;
    bool VisitEntryStatuses(const EntryVisit& take) override;
    bool Update_JDFSendStatus(std::wstring& id, int jdfSendState) override;
    bool GetJDFSendStatus(const std::wstring& id, int& jdfSendState) override;
    bool UpdateLastUpdateTime(const std::wstring& id, const TimeStamp& time) override;
    bool ChangeTicketIf(const std::wstring& id, const TicketChange& decide, std::vector<ContentTableRecord>& added,
                        const std::vector<int32_t>& removed) override;
    using ITicketDataProvider::ChangeTicketIf;
    EJDFStore StoreJDFIf(const std::wstring& id, const std::wstring& expected, const std::wstring& jdf,
                         std::optional<int32_t> sendStatus, const std::vector<int32_t>& marksAllowed,
                         std::optional<int32_t> endStep) override;

private:
    // Inserts the record's row under an id made beforehand, in one statement.
    bool InsertTicket(const std::wstring& id, const TicketTableRecord& record);
    // Writes the set fields of the record into the entry's row.
    bool WriteSetFields(const std::wstring& id, const TicketTableRecord& record);
    // False for an empty id; text is the empty text when there is no row.
    bool ReadText(const std::wstring& id, const char* column, std::wstring& text);
    bool ReadInt(const std::wstring& id, const char* column, int& value);
    bool WriteInt(const std::wstring& id, const char* column, int value);
    // The QENTRYID of every row, last row first, empty ids left out.
    std::list<std::wstring> ReversedIds(dl_MultiValue& query);
    // Runs the query; false when it could not run.
    bool Run(dl_MultiValue& query, const wchar_t* name);
    // Hands the rows of a query that ran to visit, last row first.
    static void VisitRows(const dl_MultiValue& query, const std::function<void(const Tuplist& row)>& visit);
    // One page of queue entries read from the table.
    bool ReadQueueEntryPage(const std::optional<std::wstring>& deviceId, const std::wstring& after, int count,
                            std::vector<TicketTableRecord>& entries);
    // Runs a query of the queue entry columns; the rows last first.
    bool ReadQueueEntries(dl_MultiValue& query, std::vector<TicketTableRecord>& entries);

    dl_MainInterface* m_database;
    Logger* m_logger;
    // The first page of queue entries by device, and of all devices.
    CKeptReads<std::vector<TicketTableRecord>> m_firstPages;
};
