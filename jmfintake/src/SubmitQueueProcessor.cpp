/*
 * Takes in a submitted job: reads its JDF from the MIME package or from the URL in the message,
 * stores it as a queue entry, writes the answer and hands the entry to the ticket controller. Both
 * kinds of submission meet in StoreAndAnswer, and StoreTicket runs ReadJDF, NewRow and StoreEntry
 * in that order, since each relies on members the one before has set (m_root, m_activeNode,
 * m_deviceID, m_hold). A step that refuses writes its own refusal, so callers only pass the result
 * code on. A duplicate is answered with the entry already stored.
 */
#include "SubmitQueueProcessor.h"

#include "ConfigStore.h"
#include "ConnectorDevice.h"
#include "DataAccessProvider.h"
#include "FileDownLoader.h"
#include "IJDFTicketController.h"
#include "JDFUtils.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "Logger.h"
#include "MimeContentRows.h"
#include "PrinterJobStatus.h"
#include "ProcessResults.h"
#include "QueueController.h"
#include "QueueEntryState.h"
#include "StringUtils.h"
#include "SubmissionGate.h"
#include "SubmissionKeyLock.h"
#include "TransferUrl.h"
#include "UrlUserInfo.h"

#include "jdf/JDF.h"

#include <ctime>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace
{
constexpr int RESULT_STORED = 0;
constexpr int RESULT_UNREADABLE = 8;
// Stays inside this class: Process reports a duplicate to its caller as RESULT_STORED.
constexpr int RESULT_DUPLICATE = 12;

// A QueueEntry as the entry's row says.
void FillFromRow(JDF::JDFQueueEntry& entry, const TicketTableRecord& record)
{
    // The caller sets the QueueEntryID itself; the rest comes from the row, so the answer shows
    // the entry's present state and not that of a new one.
    entry.SetDeviceID(record.m_holdDeviceId);
    entry.SetJobID(record.m_jobId);
    entry.SetJobPartID(record.m_jobPartId);
    entry.SetStatus(CSubmitQueueProcessor::GetQueueEntryStatus(record.m_status));
}

TimeStamp LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
    return TimeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

// A refusal whose Error also carries a reason text.
void AnswerInvalidParameters(JDF::JDFResponse& response, const std::wstring& comment)
{
    JDF::JDFNotification notification = AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER, comment);
    AddErrorReason(notification, L"Invalid parameters");
}

std::wstring RefusalComment(const std::wstring& first, const std::wstring& detail)
{
    return first + L" " + detail + L" " + JMFMessageKeys::REJ_SUBMIT_QUERY_CMD;
}
} // namespace

CSubmitQueueProcessor::CSubmitQueueProcessor(IJDFTicketController* ticketController,
                                             CQueueController* queueController)
    : CJobSubmissionProcessor(ticketController), m_queueController(queueController)
{
}

// Runs the whole submission and lets no exception out. The entry ID is declared outside the try
// block so that the handler can still log it.
int CSubmitQueueProcessor::Process(JDF::JDFResponse& response, bool isMime)
{
    m_logger->Log(5, L"Inside CSubmitQueueProcessor::Process()");
    int result = RESULT_FAILED;
    std::wstring queueEntryID;
    try
    {
        result = isMime ? CreateNewJobFromMimeMessage(response, m_mimeMessage, m_jdfText, m_cachedFiles, queueEntryID)
                        : CreateQueueEntryID(response, queueEntryID, false);
        // The answer already holds the stored entry, so the sender sees success, but the ticket
        // must not be submitted a second time.
        if (result == RESULT_DUPLICATE)
            return RESULT_STORED;
        if (result != RESULT_STORED)
            return result;
        // Comes after StoreEntry has returned, so the row is committed and the queue and job locks
        // are released before the controller sees the entry.
        m_ticketController->SubmitTicket(queueEntryID);
        m_logger->Log(5, L"Exiting CSubmitQueueProcessor::Process() with QueueEntry = %s", queueEntryID);
    }
    catch (...)
    {
        m_logger->Log(5, L"Exception caught in CSubmitQueueProcessor::Process() with QueueEntry = %s", queueEntryID);
        return RESULT_FAILED;
    }
    return result;
}

int CSubmitQueueProcessor::CreateNewJobFromMimeMessage(JDF::JDFResponse response, JDF::MIMEMessage* message,
                                                       JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                                                       std::wstring& queueEntryID)
{
    // ReadJDF takes the text of a MIME submission from this member, so it has to be set before
    // StoreAndAnswer.
    m_jdfText = jdfText;
    // A null message, a body that is not multipart and a first part that is not a basic part all
    // end in the same refusal, since dynamic_cast gives null for each mismatch.
    auto* body = message ? dynamic_cast<JDF::MIMEMultiPart*>(message->getBody(false)) : nullptr;
    if (!body || !dynamic_cast<JDF::MIMEBasicPart*>(body->getBodyPart(0, false)))
    {
        AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_UNREADABLE;
    }
    // Collected before anything is stored: a package whose parts cannot be turned into rows is
    // refused without a trace in the database.
    std::vector<ContentTableRecord> contents;
    std::wstring failure;
    if (!MimeContentRecords(*body, cachedFiles, contents, failure))
    {
        m_logger->Log(5, L"Submission refused: %s", failure);
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_FAILED;
    }
    const int result = StoreAndAnswer(response, queueEntryID, true, contents);
    // Only after the commit, since the rows now refer to these files. After a duplicate or a
    // failure the package keeps them.
    if (result == RESULT_STORED)
        TakeStoredFilesOffPackage(contents);
    return result;
}

void CSubmitQueueProcessor::GetContentIDFileName(JDF::MIMEBasicPart* part, JDF::WString& contentID,
                                                 JDF::WString& fileName, int index)
{
    ContentReferenceOfPart(part, contentID, fileName, index);
}

int CSubmitQueueProcessor::CreateQueueEntryID(JDF::JDFResponse response, std::wstring& queueEntryID, bool isMime)
{
    // A ticket that is not submitted as a package brings no content rows.
    std::vector<ContentTableRecord> noContents;
    return StoreAndAnswer(response, queueEntryID, isMime, noContents);
}

int CSubmitQueueProcessor::StoreAndAnswer(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime,
                                          std::vector<ContentTableRecord>& contents)
{
    const int result = StoreTicket(response, queueEntryID, isMime, contents);
    // Only a new entry is answered here; for a duplicate or a refusal the response was already
    // filled further down.
    if (result == RESULT_STORED)
        WriteAnswer(response, queueEntryID);
    return result;
}

// On true, m_document, m_root and m_activeNode are set, jdfText holds the text for the row and
// result is left as it was. On false, the refusal is written and result says why. A JDF::Exception
// passes through to StoreTicket, which answers it.
bool CSubmitQueueProcessor::ReadJDF(JDF::JDFResponse& response, bool isMime, std::wstring& jdfText, int& result)
{
    JDF::JDFParser parser;
    if (isMime)
    {
        jdfText = m_jdfText;
        // Only the recorded copy loses the user info in its URLs; jdfText stays as it came.
        if (ConfigStore::LoggingJDFRequired())
            m_logger->RecordFile(1, ConfigStore::GetJMFResponsePath(), L"MimeJDF",
                                 WithoutUrlUserInfo(StringUtils::UTF8FromUni(jdfText)));
        if (!parser.StringParse(m_jdfText))
        {
            m_logger->Log(5, L"Response to submission would be invalid due to ZQLJMF_JDF_PARSE_FAIL");
            AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
            result = RESULT_UNREADABLE;
            return false;
        }
    }
    else
    {
        const std::wstring url = m_message.GetQueueSubmissionParams(0).GetURL();
        // For log and answer only; the download needs the full URL with its user info.
        const std::wstring shownURL = TransferUrl::WithoutUserInfo(url);
        std::unique_ptr<FileDownLoader> downloader(GetDownloader(url));
        // No downloader for the URL counts as a failed download; the result code below still tells
        // the two apart.
        const EJDFFetch fetched = downloader ? FetchJDF(*downloader, url, parser) : EJDFFetch::DownloadFailed;
        if (fetched == EJDFFetch::DownloadFailed)
        {
            const std::wstring comment = RefusalComment(JMFMessageKeys::FAIL_DNLOD_JDF_FILE_FRM, shownURL);
            m_logger->Log(5, L"Response to submission would be invalid due to failure in download");
            m_logger->Log(5, L"Inside CSubmitQueueProcessor::CreateQueueEntryID() failed to download %s", comment);
            AnswerInvalidParameters(response, comment);
            // A download that was tried and failed gives RESULT_FAILED; a URL no downloader exists
            // for gives RESULT_UNREADABLE.
            result = downloader ? RESULT_FAILED : RESULT_UNREADABLE;
            return false;
        }
        if (fetched == EJDFFetch::Unparsable)
        {
            m_logger->Log(5, L"Response to submission would be invalid due to ZQLJMF_JDF_PARSE_FAIL");
            AnswerInvalidParameters(response, RefusalComment(JMFMessageKeys::FAIL_DNLOD_JDF_FILE_FRM, shownURL));
            result = RESULT_UNREADABLE;
            return false;
        }
        // The row gets the parsed document written out again, not the bytes that were fetched.
        jdfText = parser.GetDocument().Write2String();
    }
    // Held in members because the parser ends with this method, while NewRow, TakeDeviceFromTicket
    // and WriteAnswer still work on the nodes.
    m_document = parser.GetDocument();
    m_root = m_document.GetJDFRoot();
    // Text that parses but has no JDF root is refused like text that does not parse.
    if (m_root.isNull())
    {
        m_logger->Log(5, L"Response to submission would be invalid due to ZQLJMF_JDF_PARSE_FAIL");
        AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        result = RESULT_UNREADABLE;
        return false;
    }
    CJDFUtils utils;
    utils.InitFromNode(m_root);
    m_activeNode = utils.GetActiveNode();
    return true;
}

// Places the entry's files before the commit and stops at the test gates.
class CSubmitQueueProcessor::CStoreSteps : public INewQueueEntrySteps
{
public:
    explicit CStoreSteps(CSubmitQueueProcessor& processor) : m_processor(processor) {}

    void TicketRowWritten(const std::wstring&) override { PassSubmissionGate("between-rows"); }
    bool RowsWritten(const std::wstring& queueEntryID) override
    {
        // Done while the rows are written but not committed, so a committed entry does not have to
        // wait for its file. If the store fails after this, StoreEntry undoes it with
        // TakeBackKeptJDF.
        m_processor.KeepFetchedJDF(queueEntryID);
        PassSubmissionGate("after-rows");
        return true;
    }

private:
    // A reference is enough: the object lives only inside StoreEntry, for one AddQueueEntry call.
    CSubmitQueueProcessor& m_processor;
};

// Sets queueEntryID only when the entry is stored; on any other result the caller's ID stays
// untouched.
int CSubmitQueueProcessor::StoreTicket(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime,
                                       std::vector<ContentTableRecord>& contents)
{
    m_logger->Log(5, L"Inside CSubmitQueueProcessor::CreateQueueEntryID()");
    std::wstring jdfText;
    int result = RESULT_UNREADABLE;
    try
    {
        // The handler below covers the reading alone. An exception from NewRow or StoreEntry goes
        // up to Process, which returns RESULT_FAILED.
        if (!ReadJDF(response, isMime, jdfText, result))
            return result;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"Response to submission would be invalid due to parsing failure");
        m_logger->Log(5, L"CSubmitQueueProcessor::CreateQueueEntryID->Unable to Parse the JDF!");
        AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_UNREADABLE;
    }
    TicketTableRecord record = NewRow(jdfText);
    result = StoreEntry(response, record, contents);
    if (result != RESULT_STORED)
        return result;
    // NewRow leaves the ID unset; it is in the record once AddQueueEntry has stored it.
    queueEntryID = record.m_queueEntryId;
    PassSubmissionGate("after-commit");
    m_logger->Log(5, L"Exiting CSubmitQueueProcessor::CreateQueueEntryID()");
    return RESULT_STORED;
}

// Builds the row from the message and the parsed ticket, so ReadJDF must have succeeded first. It
// also settles m_hold and m_deviceID, which StoreEntry and WriteAnswer use later.
TicketTableRecord CSubmitQueueProcessor::NewRow(const std::wstring& jdfText)
{
    const JDF::JDFQueueSubmissionParams params = m_message.GetQueueSubmissionParams(0);
    m_hold = !params.isNull() && params.GetHold();
    // May replace m_deviceID, so it has to run before the row takes its device from there.
    TakeDeviceFromTicket();

    TicketTableRecord record;
    record.m_jdf = jdfText;
    record.m_holdDeviceId = m_deviceID;
    record.m_senderId = m_senderID;
    if (!params.isNull())
    {
        record.m_uploadUrl = TransferUrl::WithoutUserInfo(params.GetReturnURL());
        record.m_jmfReturnUrl = TransferUrl::WithoutUserInfo(params.GetReturnJMF());
    }
    // The job comes from the root node, the part from the active node, which may lie deeper in the
    // ticket; without an active node the part is empty.
    record.m_jobId = m_root.GetJobID(false);
    record.m_jobPartId = m_activeNode.isNull() ? std::wstring() : std::wstring(m_activeNode.GetJobPartID(false));
    record.m_submissionTime = LocalTimeNow();
    // The same value, not a second reading of the clock, so a new entry does not look updated
    // since its submission.
    record.m_lastUpdateTime = record.m_submissionTime;
    SetNewState(record, m_hold);
    return record;
}

// Keeps message, state and status in step. NewRow calls it for the submission's own Hold, and
// StoreEntry calls it again when the queue holds the entry.
void CSubmitQueueProcessor::SetNewState(TicketTableRecord& record, bool held)
{
    record.m_statusMessage = held ? L"Held" : L"Waiting";
    record.m_state = held ? STATE_HELD : STATE_WAITING;
    record.m_status = held ? PrinterJobStatus::INTAKE_HELD : PrinterJobStatus::INTAKE_WAITING;
}

// Takes the queue locks first and the job's key lock second, and keeps both until it returns.
// Another path that took them the other way round could deadlock with this one once a HoldQueue or
// ResumeQueue is waiting.
int CSubmitQueueProcessor::StoreEntry(JDF::JDFResponse& response, TicketTableRecord& record,
                                      std::vector<ContentTableRecord>& contents)
{
    // A HoldQueue or ResumeQueue of the device (of any device, for an entry
    // of the connector itself) waits until the entry is stored in the state
    // the queue's status gives it. The queues are taken in one order.
    std::vector<std::shared_lock<std::shared_mutex>> queueTurns;
    if (m_queueController)
    {
        // Shared locks, so submissions to one queue do not block each other here.
        for (CQueue* queue : m_queueController->QueuesOf(m_deviceID))
            queueTurns.emplace_back(queue->EntriesLock());
        // Read only after the locks are held; read earlier, the status could change before the
        // insert and leave a waiting entry in a held queue. A submission that asked for Hold
        // itself does not count as held by the queue.
        m_heldByQueue = !m_hold && m_queueController->GetQueueStatus(m_deviceID) == JDF::JDFAutoQueue::Status_Held;
    }
    if (m_heldByQueue)
    {
        SetNewState(record, true);
        // Marks an entry that would be waiting but for its queue; one held at its own request
        // keeps the m_prevState NewRow gave it.
        record.m_prevState = STATE_WAITING;
    }
    // The duplicate test and the insert of a new entry are one step for
    // submissions of this job.
    const CSubmissionKeyLock lock(record.m_senderId, record.m_jobId);
    std::wstring presentID;
    // Tested under the key lock: without it, two submissions of one job could both find nothing
    // and both be inserted.
    if (IsDuplicate(record, presentID))
    {
        m_logger->Log(1, L"JobId %s %s", presentID, L" resubmission from JMFHandler");
        m_logger->Log(5, L"Response to submission would be invalid due to duplicate job!");
        AnswerStoredEntry(response, presentID);
        return RESULT_DUPLICATE;
    }
    PassSubmissionGate("before-rows");
    CStoreSteps steps(*this);
    // Ticket and content rows go in with one call, which runs the steps in between; a failure is
    // answered once for all of them.
    if (!CDataAccessProvider::GetInstance()->GetTicketDataProvider()->AddQueueEntry(&record, contents, steps))
    {
        // The step that puts the fetched JDF in place may have run before the failure, and no
        // entry would refer to the file.
        TakeBackKeptJDF();
        m_logger->Log(5, L"CSubmitQueueProcessor::CreateQueueEntryID->Failed while adding the ticket record!");
        m_logger->Log(5, L"Response to submission would be invalid due to failure in pTikcetDataProvider->AddTicket!");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_FAILED;
    }
    return RESULT_STORED;
}

// Where duplicates are allowed the database is not asked at all. The part goes into the test too,
// whereas the key lock goes by sender and job, so parts of one job are stored one after the other.
bool CSubmitQueueProcessor::IsDuplicate(const TicketTableRecord& record, std::wstring& presentID)
{
    return !ConfigStore::AllowDuplicateJobs() &&
           CDataAccessProvider::GetInstance()->GetTicketDataProvider()->IsJobPresent(record.m_jobId, record.m_jobPartId,
                                                                                     m_senderID, presentID);
}

// Applies only to a ticket sent to the connector itself: the device its printing node links to
// takes over as m_deviceID, and with it the row, the queue locks and the answer. Wherever a link
// in that chain is missing, the entry stays with the connector.
void CSubmitQueueProcessor::TakeDeviceFromTicket()
{
    if (m_deviceID != CONNECTOR_DEVICE_ID || m_root.isNull())
        return;
    CJDFUtils utils;
    utils.InitFromNode(m_root);
    JDF::JDFNode printing;
    if (utils.FindDPNode(printing) != 0 || printing.isNull())
        return;
    const JDF::JDFResourceLinkPool pool = printing.GetResourceLinkPool();
    if (pool.isNull())
        return;
    // Index 0: with several DeviceLinks only the first decides.
    const JDF::KElement linkElement = pool.GetElement(L"DeviceLink", JDF::WString(), 0);
    if (linkElement.isNull())
        return;
    const JDF::JDFResourceLink link(linkElement);
    // A Device by its local name, also where the ticket writes JDF with a prefix.
    const JDF::JDFResource target = link.GetTargetOfKind(L"Device");
    if (target.isNull())
        return;
    const std::wstring deviceID = JDF::JDFDevice(target).GetDeviceID();
    if (deviceID.empty())
        return;
    m_deviceID = deviceID;
    m_logger->Log(5, L"Device Element Found with %s as Device ID", m_deviceID);
}

// The entry is committed by now, so an exception here is logged and does not turn the submission
// into a failure. The QueueEntryID is set first, so that even an answer cut short names the entry.
void CSubmitQueueProcessor::WriteAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID)
{
    try
    {
        JDF::JDFQueueEntry entry = response.AppendQueueEntry();
        entry.SetQueueEntryID(queueEntryID);
        entry.SetDeviceID(m_deviceID);
        // Both reasons for holding count, just as they do for the row's state, so the answer
        // agrees with the row without reading it back.
        entry.SetStatus(m_hold || m_heldByQueue ? JDF::JDFQueueEntry::QueueEntryStatus_Held
                                                : JDF::JDFQueueEntry::QueueEntryStatus_Waiting);
        // Without an active node the answer ends with ID, device and status.
        if (m_activeNode.isNull())
            return;
        entry.SetJobID(m_activeNode.GetJobID(true));
        entry.SetJobPartID(m_activeNode.GetJobPartID(false));
        entry.SetSubmissionTime(JDF::JDFDate());
        // The device's queue is added only on request, by a filter with a positive MaxEntries.
        const JDF::JDFQueueFilter filter = m_message.GetQueueFilter(0);
        if (!filter.isNull() && filter.GetMaxEntries() > 0)
            AppendDeviceQueue(response, filter.GetMaxEntries());
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"Response to submission would be invalid due to failure in getting the job ID details from the JDF!");
    }
}

void CSubmitQueueProcessor::AnswerStoredEntry(JDF::JDFResponse& response, const std::wstring& queueEntryID)
{
    try
    {
        JDF::JDFQueueEntry entry = response.AppendQueueEntry();
        entry.SetQueueEntryID(queueEntryID);
        TicketTableRecord record;
        // If the row cannot be read, the answer still carries the ID of the stored entry.
        if (CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(queueEntryID, &record))
            FillFromRow(entry, record);
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"The answer to a duplicate submission lacks its stored entry %s", queueEntryID);
    }
}

void CSubmitQueueProcessor::AppendDeviceQueue(JDF::JDFResponse& response, int maxEntries)
{
    JDF::JDFQueue queue = response.AppendQueue();
    queue.SetDeviceID(m_deviceID);
    CQueue* deviceQueue = m_queueController ? m_queueController->GetQueue(m_deviceID) : nullptr;
    // A device without a queue of its own here is reported as Running.
    queue.SetStatus(deviceQueue ? deviceQueue->GetStatus() : JDF::JDFQueue::Status_Running);
    queue.AppendDevice().SetDeviceID(m_deviceID);
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    int count = 0;
    for (const std::wstring& id : tickets->GetAllQueueEntryIds(m_deviceID))
    {
        // Counts IDs looked at, not entries written: with a limit of 2 and the IDs A, B and C,
        // where B has been removed, the answer lists only A. The limit is thus an upper bound.
        if (count++ >= maxEntries)
            break;
        // An entry removed since the list was read is left out.
        TicketTableRecord record;
        if (!tickets->GetTicketRecord(id, &record))
            continue;
        JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
        entry.SetQueueEntryID(id);
        FillFromRow(entry, record);
    }
}

// Folds the row's finer status into the fewer values a QueueEntry knows: 2, 3 and 6 all read as
// Running, 4 and 11 as Completed. A number not listed gives Unknown, so a new status needs a case
// here to show up in answers.
JDF::JDFQueueEntry::EnumQueueEntryStatus CSubmitQueueProcessor::GetQueueEntryStatus(int printerJobStatus)
{
    using Entry = JDF::JDFQueueEntry;
    switch (printerJobStatus)
    {
    case 1:
        return Entry::QueueEntryStatus_Waiting;
    case 2:
    case 3:
    case 6:
        return Entry::QueueEntryStatus_Running;
    case 4:
    case 11:
        return Entry::QueueEntryStatus_Completed;
    case 10:
        return Entry::QueueEntryStatus_Held;
    case 12:
        return Entry::QueueEntryStatus_Aborted;
    default:
        return Entry::QueueEntryStatus_Unknown;
    }
}
