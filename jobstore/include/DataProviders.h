#pragma once

// The job database's providers, one per table, as the rest of the system
// reaches them through CDataAccessProvider. Operations return true when
// their statements ran (a write on a missing row is still true); a
// whole-row read is true only for exactly one matching row; id lists come
// back last row first.

#include "TableRecords.h"

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the caller of ITicketDataProvider::AddQueueEntry does between the
// statements that store a new entry.
class INewQueueEntrySteps
{
public:
    // The entry's JDFTICKET row is written, its CONTENT rows are not yet.
    virtual void TicketRowWritten(const std::wstring& queueEntryId) = 0;
    // Every row is written, none committed: the entry's files go in place
    // here. False takes the whole entry back; so does a failed commit after
    // it, and the caller then takes the files back.
    virtual bool RowsWritten(const std::wstring& queueEntryId) = 0;
    virtual ~INewQueueEntrySteps() = default;
};

// How the read of one row ended: read, no such row (or more than one), or
// the job database did not answer.
enum class ERowRead
{
    Read,
    Missing,
    Failed
};

class ITicketDataProvider
{
public:
    // Fills in the record's new queue entry id; false when it already had one.
    virtual bool AddTicket(TicketTableRecord* record) = 0;
    // Adds a new queue entry in one transaction: the ticket's JDFTICKET row
    // and one CONTENT row per content record, so that a reader, or a start
    // after a crash, finds the whole entry or nothing of it. On success the
    // ticket has its new queue entry id and each content record that id and
    // its new content id; on failure nothing is stored and the records keep
    // their ids. False also when the ticket already had an id.
    virtual bool AddQueueEntry(TicketTableRecord* ticket, std::vector<ContentTableRecord>& contents,
                               INewQueueEntrySteps& steps) = 0;
    virtual bool GetTicketRecord(const std::wstring& id, TicketTableRecord* record) = 0;
    // As GetTicketRecord, telling a missing row from a read that failed.
    virtual ERowRead ReadTicketRecord(const std::wstring& id, TicketTableRecord* record) = 0;
    virtual bool RemoveTicket(const std::wstring& id) = 0;
    // Writes the fields of the record that are set.
    virtual bool UpdateTicketRecord(const std::wstring& id, const TicketTableRecord& record) = 0;
    virtual bool GetJDF(const std::wstring& id, std::wstring& jdf) = 0;
    virtual bool UpdateJDF(const std::wstring& id, const std::wstring& jdf) = 0;
    virtual bool GetHoldDeviceID(const std::wstring& id, std::wstring& deviceId) = 0;
    virtual bool GetSenderID(const std::wstring& id, std::wstring& senderId) = 0;
    virtual bool GetTicketStatus(const std::wstring& id, int& status) = 0;
    virtual bool UpdateTicketStatus(const std::wstring& id, int status) = 0;
    virtual bool GetTicketStatusMsg(const std::wstring& id, std::wstring& message) = 0;
    virtual bool UpdateTicketStatusMsg(const std::wstring& id, const std::wstring& message) = 0;
    virtual bool GetQentryID(const std::wstring& jobId, const std::wstring& senderId, std::wstring& jobPartId,
                             std::wstring& id) = 0;
    virtual std::list<std::wstring> GetAllQueueEntryIds(std::wstring deviceId) = 0;
    virtual std::list<std::wstring> GetAllQueueEntryIDs() = 0;
    // The QENTRYID, JOBID, JOBPARTID, STATE and STATUSMSG of every row
    // whose HOLDDEVID is the device (of every row), last row first, read
    // in one query; false when it could not run.
    virtual bool GetQueueEntries(const std::wstring& deviceId, std::vector<TicketTableRecord>& entries) = 0;
    virtual bool GetQueueEntries(std::vector<TicketTableRecord>& entries) = 0;
    // GetQueueEntries' rows a page at a time, last QENTRYID first (as the
    // table keeps them, the order GetQueueEntries gives): at most count rows
    // whose QENTRYID comes after `after` in that order (from the first when
    // it is empty), of the device (of every device without one). Fewer than
    // count: the last page. False when it could not run.
    virtual bool GetQueueEntryPage(const std::optional<std::wstring>& deviceId, const std::wstring& after, int count,
                                   std::vector<TicketTableRecord>& entries) = 0;
    // The same for every row of the job whose SENDERID is the sender (of
    // every sender when it is empty); false when it could not run.
    virtual bool GetJobQueueEntries(const std::wstring& jobId, const std::wstring& senderId,
                                    std::vector<TicketTableRecord>& entries) = 0;
    virtual std::list<std::wstring> GetTicketRecords(std::wstring deviceId, int state) = 0;
    // Sets STATE back to the state before the last SetJDFState; false,
    // STATE unchanged, when the entry never had one.
    virtual bool RestoreState(std::wstring id) = 0;
    // Keeps the current STATE in PREVSTATE and sets the new one.
    virtual bool SetJDFState(std::wstring id, int state) = 0;
    // What the printer said of the entry, in one statement: STATUS, its
    // STATUSMSG and the queue entry STATE (the current one kept in
    // PREVSTATE); with marksEnd a final STATE (7 or 8) goes with ENDSTEP
    // EndStep_Audits. A finished entry (STATE 7 or 8), or one being removed
    // (4), keeps its row as it is and answers true with finished set. False
    // when there is no row or it could not be read or written.
    virtual bool UpdatePrinterStatus(const std::wstring& id, int status, const std::wstring& message, int state,
                                     bool& finished, bool marksEnd = false) = 0;
    // Writes the entry's ENDSTEP (EEndStep).
    virtual bool UpdateEndStep(const std::wstring& id, int endStep) = 0;
    // As SetJDFState, in one statement, only while STATE is still from:
    // false when it no longer was (or the statement could not run).
    virtual bool ChangeJDFState(const std::wstring& id, int from, int state) = 0;
    // As RestoreState, in one statement, only while STATE is still from.
    virtual bool RestoreStateFrom(const std::wstring& id, int from) = 0;
    virtual bool GetJDFState(std::wstring id, int& state) = 0;
    // True when at least one queue entry has these ids; id gets one of them.
    virtual bool IsJobPresent(const std::wstring& jobId, const std::wstring& jobPartId, const std::wstring& senderId,
                              std::wstring& id) = 0;
    // Appends the ids of the entries in the JDF send state.
    virtual bool GetRecords(std::list<std::wstring>& ids, int jdfSendState) = 0;
    // Appends the QENTRYID and STATE of the entries in the JDF send state,
    // and the STATUSMSG of those in STATE 6 (pending return), in GetRecords'
    // order, read by index in two queries (no other entry's row is read);
    // false when one could not run.
    virtual bool GetMarkedQueueEntries(int jdfSendState, std::vector<TicketTableRecord>& entries) = 0;
    // Appends the entries an earlier run may have left to carry on: those
    // not finished (STATE other than 7 and 8, or none) and the finished ones
    // whose return failed (JDFSENDSTATUS -2), with their QENTRYID, STATE,
    // STATUS, STATUSMSG, JDFSENDSTATUS and LASTUPDATETIME, read by index in
    // two queries; false when one could not run.
    virtual bool GetEntriesToCarryOn(std::vector<TicketTableRecord>& entries) = 0;
    // Hands each entry's QENTRYID, STATE, STATUS, SENDERID, JOBID and
    // JOBPARTID to take, last row first, read in one query (no JDF text);
    // false when it could not run.
    using EntryVisit = std::function<void(TicketTableRecord& entry)>;
    virtual bool VisitEntryStatuses(const EntryVisit& take) = 0;
    virtual bool Update_JDFSendStatus(std::wstring& id, int jdfSendState) = 0;
    // The entry's JDF send state, -1 when it has no row or none is set;
    // false when it could not be read.
    virtual bool GetJDFSendStatus(const std::wstring& id, int& jdfSendState) = 0;
    virtual bool UpdateLastUpdateTime(const std::wstring& id, const TimeStamp& time) = 0;

    // Decides on the entry's row as it is now: true with the fields to
    // write set in change (a new STATE keeps the current one in PREVSTATE).
    using TicketChange = std::function<bool(const TicketTableRecord& now, TicketTableRecord& change)>;
    // Reads the entry's row, asks decide and writes its change, in one
    // transaction that holds the row: no other writer changes it between
    // the read and the write. With the change go the content rows added
    // (each gets the entry's id and a new content id, made before the
    // transaction begins) and the removal of the content rows with the ids
    // in removed. True when the change was written; false when decide was
    // not asked (no row) or said no, or nothing could be written. Not for
    // use inside another transaction.
    virtual bool ChangeTicketIf(const std::wstring& id, const TicketChange& decide,
                                std::vector<ContentTableRecord>& added, const std::vector<int32_t>& removed) = 0;
    bool ChangeTicketIf(const std::wstring& id, const TicketChange& decide)
    {
        std::vector<ContentTableRecord> none;
        return ChangeTicketIf(id, decide, none, {});
    }
    enum EJDFStore
    {
        JDFStore_Stored,    // the entry's JDF is jdf now (also when it was already)
        JDFStore_Replaced,  // it is another text than expected, left as it is
        JDFStore_NotStored, // no row, or the database could not be asked
    };
    // Stores jdf as the entry's JDF, sendStatus as its JDFSENDSTATUS and
    // endStep as its ENDSTEP when given, in one statement, only while the
    // stored JDF is still expected, compared byte for byte, and, when
    // marksAllowed holds any, its JDFSENDSTATUS is one of them (else
    // Replaced). Not for use inside another transaction.
    virtual EJDFStore StoreJDFIf(const std::wstring& id, const std::wstring& expected, const std::wstring& jdf,
                                 std::optional<int32_t> sendStatus, const std::vector<int32_t>& marksAllowed,
                                 std::optional<int32_t> endStep) = 0;
    virtual ~ITicketDataProvider() = default;
};

class IDeviceDataProvider
{
public:
    virtual bool AddDevice(DeviceTableRecord* record) = 0;
    virtual bool DeleteDevice(const std::wstring& deviceId) = 0;
    // Writes capabilities, subscription URL, status and status message
    // where the record sets them.
    virtual bool UpdateDeviceRecord(const std::wstring& deviceId, const DeviceTableRecord& record) = 0;
    // Writes the status message as it is, an empty one too, and the
    // condition and operation mode where the record sets them.
    virtual bool UpdateDeviceState(const std::wstring& deviceId, const DeviceTableRecord& record) = 0;
    // Sets *valid to true when the device has a server; never to false.
    virtual bool IsDeviceIDValid(const std::wstring& deviceId, bool* valid) = 0;
    virtual bool GetDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) = 0;
    // Appends the devices of the server.
    virtual bool GetDeviceRecordsConnectedToServer(int serverId, std::vector<DeviceTableRecord>& records) = 0;
    virtual bool UpdateDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) = 0;
    virtual bool GetDeviceID(int serverId, int deviceIndex, std::wstring& deviceId) = 0;
    // -1 when the device has no row.
    virtual int GetServerId(std::wstring& deviceId) = 0;
    virtual bool GetDevCaps(const std::wstring& deviceId, std::wstring& capabilities) = 0;
    virtual std::list<std::wstring> GetAllDeviceIds() = 0;
    // Every device with its JMF URL and name, in the table's order, from
    // memory: read again once this process has written the table, when the
    // last read is a second old, or when fresh is set (for devices written
    // by others). false when the table could not be read.
    virtual bool GetDeviceAddresses(std::vector<SDeviceAddress>& devices, bool fresh) = 0;
    virtual ~IDeviceDataProvider() = default;
};

class IServerDataProvider
{
public:
    // Fills in the record's new server id.
    virtual bool AddServer(ServerTableRecord* record) = 0;
    // Refused while a device names the server.
    virtual bool DeleteServer(int serverId) = 0;
    virtual bool UpdateServerRecord(int serverId, const ServerTableRecord& record) = 0;
    virtual bool GetLoginInfo(int serverId, std::wstring& userName, std::wstring& password) = 0;
    virtual bool UpdateServerState(int serverId, int state) = 0;
    virtual bool GetServerRecord(int serverId, ServerTableRecord* record) = 0;
    // The id of the server of that name and type (last row first), or -1;
    // also stored in serverId.
    virtual int IsServerAndServerTypeExists(std::wstring computerName, int serverType, int& serverId) = 0;
    // Appends every server, last row first.
    virtual bool GetServerRecords(std::vector<ServerTableRecord>& records) = 0;
    virtual ~IServerDataProvider() = default;
};

class IContentDataProvider
{
public:
    // The CONTENTID of the run's row of the queue entry; -1 unless exactly
    // one row matches.
    virtual int GetContentId(const std::wstring& queueEntryId, const std::wstring& runId) = 0;
    // Fills in the record's new content id; local paths are stored with
    // forward slashes.
    virtual bool AddRecord(ContentTableRecord* record) = 0;
    virtual bool DeleteRecord(int contentId) = 0;
    virtual bool GetRecord(int contentId, ContentTableRecord* record) = 0;
    // Appends the content rows of the queue entry.
    virtual bool GetRecords(const std::wstring& queueEntryId, std::vector<ContentTableRecord>& records) = 0;
    virtual bool UpdateRecord(int contentId, const ContentTableRecord& record) = 0;
    // Adds to stored those of the local files that a row names as its
    // cached file by the whole path (with forward slashes, as rows hold
    // it), read through the path index a batch of paths at a time; false
    // when a query could not run (stored then holds what was read).
    virtual bool GetStoredCachedFiles(const std::vector<std::wstring>& paths, std::set<std::wstring>& stored) = 0;
    // Adds to stored those of the file names (without a folder) that end a
    // row's cached or preview file path, whatever folder the row names; the
    // table is read once without an index (up to 200 names in one
    // statement, for more every row a page at a time). False when a query
    // could not run (stored then holds what was read).
    virtual bool GetStoredFileNames(const std::vector<std::wstring>& names, std::set<std::wstring>& stored) = 0;
    // Appends the CONTENTID, QENTRYID, CACFILEPATH and CACHESTAT of the rows
    // not cached (CACHESTAT 0), read by index in one query.
    virtual bool GetUncachedRecords(std::vector<ContentTableRecord>& records) = 0;
    virtual ~IContentDataProvider() = default;
};

// The list reads append to the caller's vector in the server's order.
class IStatusSubDataProvider
{
public:
    virtual bool AddRecord(StatusSubTableRecord* record) = 0;
    virtual bool DeleteRecord(int id) = 0;
    // The subscriptions matching the ids that are not empty: all of them
    // (matchAll) or any of them.
    virtual bool GetRecords(const std::wstring& queueEntryId, const std::wstring& senderId, const std::wstring& jobId,
                            const std::wstring& jobPartId, bool matchAll, std::vector<StatusSubTableRecord>& records) = 0;
    // The timed subscriptions that are due.
    virtual bool GetRecords(std::vector<StatusSubTableRecord>& records) = 0;
    // The subscriptions whose last signal was (not) delivered.
    virtual bool GetRecords(bool delivered, std::vector<StatusSubTableRecord>& records) = 0;
    virtual bool UpdateRecord(int id, const StatusSubTableRecord& record) = 0;
    // Writes LASTSIG; false without writing for the id -1 or an empty text.
    virtual bool UpdateLastStatusSignal(int id, const std::wstring& signal) = 0;
    // Stores what a post of the signal left, in one statement: LASTSIG
    // (unless the text is empty), LASTSIGSENDSTATUS (1 or 0) and RESPONSE
    // when the answer is not empty (an empty one keeps the stored answer).
    // False without writing for the id -1.
    virtual bool UpdatePostedSignal(int id, const std::wstring& signal, bool delivered,
                                    const std::wstring& response) = 0;
    // Whether the record's subscription must be added: mode 0 a job
    // subscription, 1 a device-wide one without job details, others a
    // device-wide one with job details (the record gets the id of the one
    // found).
    virtual bool NeedStatusSubscription(StatusSubTableRecord& record, int mode) = 0;
    // Deletes the subscriptions of the record's URL that match its set ids,
    // each noted as stopped first (StoppedSubscriptions.h), and returns once
    // no signal post to them is under way (at most two "Socket/PostTimeout").
    virtual bool RemoveRecords(const StatusSubTableRecord& record) = 0;
    // Whether the subscription of the id still sends to url (false when it
    // was removed or sends elsewhere now); false when it could not be read.
    virtual bool IsSubscribed(int id, const std::wstring& url, bool& subscribed) = 0;
    virtual bool GetRecordsCount(int& count) = 0;
    virtual bool GetGlobalSubscriptionRecords(std::wstring deviceId, std::wstring queueEntryId,
                                              std::vector<StatusSubTableRecord>& records, bool withoutJobDetails,
                                              std::wstring senderId) = 0;
    // The subscriptions a signal of the entry's job goes to, in one read:
    // as GetGlobalSubscriptionRecords(globalDeviceId, globalQueueEntryId,
    // withoutJobDetails false, the entry's sender) when that finds any,
    // else as GetRecords of the entry's ids with matchAll; for an entry
    // without sender only global ones without sender count. False, and
    // nothing appended, when the global ids or the entry's id are empty.
    // The records carry what a signal reads: id, URL, the stored query,
    // job detail level, device, queue entry, job, job part and sender ids;
    // the other fields keep their defaults.
    virtual bool GetJobSignalRecords(const std::wstring& globalDeviceId, const std::wstring& globalQueueEntryId,
                                     const TicketTableRecord& entry, std::vector<StatusSubTableRecord>& records) = 0;
    virtual ~IStatusSubDataProvider() = default;
    virtual bool GetRecord(StatusSubTableRecord& record, std::wstring deviceId, std::wstring senderId) = 0;
    // Writes JOBID and JOBPARTID of the subscription of the id, in one
    // statement; false without writing for the id -1.
    virtual bool UpdateJobIds(int id, const std::wstring& jobId, const std::wstring& jobPartId) = 0;
};

// A JMF query id and the URL its signals go to.
class CJobSenderData
{
public:
    CJobSenderData() = default;
    CJobSenderData(std::wstring queryId, std::wstring url) : m_queryId(std::move(queryId)), m_url(std::move(url)) {}

    std::wstring m_queryId;
    std::wstring m_url;
};

class IJobSenderDataProvider
{
public:
    virtual void AddRecord(CJobSenderData& sender) = 0;
    // Removes the first pair of the sender's URL.
    virtual bool DeleteRecord(CJobSenderData& sender) = 0;
    virtual bool GetRecord(std::wstring url, CJobSenderData& sender) = 0;
    virtual bool GetRecordByQueryId(std::wstring queryId, CJobSenderData& sender) = 0;
    virtual ~IJobSenderDataProvider() = default;
};
