/*
 * Gives the event tests a database fixture that inserts ticket, subscription and content rows, a
 * way to read single SQL values back, and three recorders that remember the calls they get. The
 * generator looks into the database at the moment of the call, so a test can tell whether a signal
 * was asked for before or after rows were deleted. The recorders guard their lists with a mutex
 * and hand out copies, so a test may read while another thread records. Signals, audits and closes
 * go to separate lists, and each list keeps the order of its own calls.
 */
#pragma once

// Event tests run against the private job database, with the real job
// auditor and ticket access controller, recording collaborators and the
// test printer (tests/doubles/include/TestPrinter.h).

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DatabaseConnection.h"
#include "DeviceJobEventInfo.h"
#include "IJobAuditor.h"
#include "IStatusSignalGenerator.h"
#include "JobStoreTestSuite.h"
#include "Polling.h"
#include "RecordingTicketController.h"
#include "TestDatabase.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace EventTest
{
// The AuditPool is empty, so a ProcessRun element found later in a stored ticket was put there by
// an audit.
const wchar_t* const TICKET_JDF =
    L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" JobID=\"J1\" "
    L"JobPartID=\"P1\" Status=\"Waiting\" Version=\"1.3\"><AuditPool/></JDF>";
const wchar_t* const SENDER = L"front end";

// The single value a SELECT gives; "NULL" for NULL, "" without a row.
inline std::string SqlValue(const std::string& select)
{
    CDatabaseConnection connection(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
    CSqlRows rows;
    // A query that fails and one without rows both give "", so a comparison with "0" or with a
    // status does not pass by accident.
    if (!connection.ExecuteSqlQuery(CSqlStatement(select), &rows) || rows.rows.empty())
        return "";
    // A database NULL becomes the text NULL, so that a test can tell it from an empty string.
    const auto& value = rows.rows.front().front();
    return value ? *value : "NULL";
}

// The count comes back as text, to be compared with "0" or "1". The id is narrowed character by
// character, which keeps it intact only for ASCII ids.
inline std::string Count(const std::string& table, const std::wstring& queueEntryId)
{
    return SqlValue("SELECT COUNT(*) FROM " + table + " WHERE QENTRYID = '" +
                    std::string(queueEntryId.begin(), queueEntryId.end()) + "'");
}
} // namespace EventTest

// Records each signal request with what was still stored when it was made
// (the number of the job's subscriptions; 1 when the device's row was
// there); throws for the queue entry id given.
class CRecordingGenerator : public IStatusSignalGenerator
{
public:
    struct SRequest
    {
        std::string kind; // "ticket", "device" or "return"
        std::wstring id;  // queue entry or device id
        int stored = 0;
        // Filled by device requests only; info is filled by ticket requests that came with one.
        // Otherwise both keep their defaults.
        DeviceTableRecord device;
        CDeviceJobEventInfo info;
    };

    int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info) override
    {
        // Throws before anything is recorded, so a request that failed does not show up in
        // Requests().
        if (ticket->m_queueEntryId == m_throwFor)
            throw std::runtime_error("test generator");
        SRequest request;
        request.kind = "ticket";
        request.id = ticket->m_queueEntryId;
        // Counted now and not when the test looks: a handler that deleted the subscriptions first
        // would leave 0 here.
        request.stored = Subscriptions(ticket->m_queueEntryId);
        if (info)
            request.info = *info;
        Add(request);
        return 0;
    }
    int GenerateDeviceStatusSignal(DeviceTableRecord* device) override
    {
        // Starts as false, so a lookup that does not set it counts as a missing row.
        bool exists = false;
        CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->IsDeviceIDValid(device->m_deviceId, &exists);
        SRequest request;
        request.kind = "device";
        request.id = device->m_deviceId;
        request.stored = exists ? 1 : 0;
        request.device = *device;
        Add(request);
        return 0;
    }
    // Neither looks at m_throwFor nor counts subscriptions, so stored stays 0 for a return.
    int GenerateReuturnQueueEntry(TicketTableRecord* ticket) override
    {
        SRequest request;
        request.kind = "return";
        request.id = ticket->m_queueEntryId;
        Add(request);
        return 0;
    }

    std::vector<SRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Takes no lock of its own: Requests() locks the mutex, which must not be locked twice by one
    // thread.
    size_t Size() const { return Requests().size(); }

    // Read without the lock, so set it before events are dispatched.
    std::wstring m_throwFor = L"-";

private:
    static int Subscriptions(const std::wstring& queueEntryId)
    {
        std::vector<StatusSubTableRecord> rows;
        CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->GetRecords(queueEntryId, L"", L"", L"", true,
                                                                                   rows);
        return static_cast<int>(rows.size());
    }
    void Add(const SRequest& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }

    mutable std::mutex m_mutex;
    std::vector<SRequest> m_requests;
};

// Hands each call to the real auditor and records its reason.
class CRecordingAuditor : public IJobAuditor
{
public:
    // Keeps the pointer without owning it; the auditor must outlive this object.
    explicit CRecordingAuditor(IJobAuditor* auditor) : m_auditor(auditor) {}
    int WriteJDFAuditInfo(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                          std::optional<int> endStep) override
    {
        {
            // The lock ends before the real auditor is called, so its work does not hold up
            // Reasons(), and the reason is kept whatever the auditor returns.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reasons.push_back(reason);
        }
        return m_auditor->WriteJDFAuditInfo(ticket, info, reason, endStep);
    }
    std::vector<int> Reasons() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reasons;
    }

private:
    IJobAuditor* m_auditor;
    mutable std::mutex m_mutex;
    // Held as plain numbers, so a test can compare them with a list such as {4}.
    std::vector<int> m_reasons;
};

// Keeps a copy of the record every CloseQueueEntry is given.
class CClosingTicketController : public CRecordingTicketController
{
public:
    void CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo* eventInfo) override
    {
        CRecordingTicketController::CloseQueueEntry(queueEntryID, eventInfo);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies the record while the caller's object is alive; eventInfo is dereferenced and must
        // not be null.
        m_closed.push_back(*eventInfo);
    }
    std::vector<CDeviceJobEventInfo> Closed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CDeviceJobEventInfo> m_closed;
};

// The id AddTicket returns ties the rows of the other helpers to one job. Helpers that return a
// value use EXPECT, because ASSERT works only in functions returning void; after a failed insert
// the test therefore goes on.
class EventDatabaseTest : public CJobStoreTestSuite
{
protected:
    static void SetUpTestSuite()
    {
        CJobStoreTestSuite::SetUpTestSuite();
        ConfigStore::SetAgentSenderID();
        ConfigStore::SetIntAttribute("Log/JMF", 0);
    }

    // A new JDFTICKET row of the fixture job in the given state; its queue
    // entry id.
    static std::wstring AddTicket(int state = 2, int status = 3)
    {
        TicketTableRecord row;
        row.m_jdf = EventTest::TICKET_JDF;
        row.m_jobId = L"J1";
        row.m_jobPartId = L"P1";
        row.m_senderId = EventTest::SENDER;
        row.m_holdDeviceId = L"DEV1";
        row.m_state = state;
        row.m_status = status;
        row.m_statusMessage = L"Imported";
        EXPECT_TRUE(Tickets()->AddTicket(&row));
        return row.m_queueEntryId;
    }

    static TicketTableRecord Ticket(const std::wstring& queueEntryId)
    {
        TicketTableRecord row;
        // The outcome of the read is not reported; a test that needs the row must check a field
        // AddTicket set, such as m_state.
        Tickets()->GetTicketRecord(queueEntryId, &row);
        return row;
    }

    // A job subscription of the entry, posting to url.
    static StatusSubTableRecord AddSubscription(const std::wstring& queueEntryId, const std::wstring& url,
                                                const std::wstring& query = L"")
    {
        StatusSubTableRecord row;
        row.m_subscription = query;
        row.m_url = url;
        row.m_deviceId = L"DEV1";
        row.m_queueEntryId = queueEntryId;
        row.m_jobId = L"J1";
        row.m_jobPartId = L"P1";
        row.m_senderId = EventTest::SENDER;
        row.m_jobDetailLevel = L"Brief";
        EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->AddRecord(&row));
        return row;
    }

    static void AddContent(const std::wstring& queueEntryId, const std::wstring& runId,
                           const std::wstring& cachedFile = std::wstring())
    {
        ContentTableRecord row;
        row.m_queueEntryId = queueEntryId;
        row.m_runId = runId;
        // The run id ends the URL, so R1 and R2 of one entry get different ones.
        row.m_remoteUrl = L"http://example.invalid/" + runId;
        row.m_cachedFilePath = cachedFile;
        EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&row));
    }
};
