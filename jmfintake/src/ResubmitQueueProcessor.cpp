/*
 * Replaces the ticket of an existing queue entry with a resubmitted one and hands the entry on for
 * processing. Process checks the entry's state, reads the new JDF from the MIME package or its
 * URL, stores it, answers and then calls SubmitTicket. ReadJDF has to run before StoreResubmission
 * and AnswerResubmitted, as it fills the m_document and m_activeNode they use. The state is tested
 * twice, early in AcceptsState and again while the row is written, because it can change during
 * the download.
 */
#include "ResubmitQueueProcessor.h"

#include "DataAccessProvider.h"
#include "FileDownLoader.h"
#include "IJDFTicketController.h"
#include "JDFUtils.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "Logger.h"
#include "MimeContentRows.h"
#include "OwnContentFiles.h"
#include "ProcessResults.h"
#include "QueueEntryState.h"
#include "TicketTaskTexts.h"
#include "TransferUrl.h"

#include "jdf/JDF.h"

#include <algorithm>
#include <memory>
#include <set>

namespace
{
using Entry = JDF::JDFQueueEntry;

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The URLs of the FileSpecs anywhere in a ticket.
std::set<std::wstring> NamedFileUrls(const JDF::KElement& root)
{
    std::set<std::wstring> urls;
    for (const JDF::KElement& fileSpec : root.GetChildrenByTagName(L"FileSpec"))
        urls.insert(fileSpec.GetAttribute(L"URL"));
    return urls;
}

// The entry's job subscriptions are found by its job ids: they take those
// of the resubmitted ticket, or they would hear of the entry no more.
void MoveJobSubscriptions(const TicketTableRecord& before, const std::wstring& jobId, const std::wstring& jobPartId,
                          Logger* logger)
{
    // With both ids unchanged the subscriptions are still found as before, and there is nothing to
    // move.
    if (jobId == before.m_jobId && jobPartId == before.m_jobPartId)
        return;
    IStatusSubDataProvider* subscriptions = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    std::vector<StatusSubTableRecord> rows;
    // The lookup uses the old ids, because the subscriptions are still stored under them.
    bool moved = subscriptions->GetRecords(before.m_queueEntryId, before.m_senderId, before.m_jobId,
                                           before.m_jobPartId, true, rows);
    // The update stands before "&& moved", so the remaining rows are still tried after one has
    // failed; the other way round, the first failure would skip them all.
    for (const StatusSubTableRecord& row : rows)
        moved = subscriptions->UpdateJobIds(row.m_id, jobId, jobPartId) && moved;
    if (!moved)
        logger->Log(1, L"CResubmitQueueProcessor: the subscriptions of queue entry %s could not all take its new job "
                       L"ids, they may hear of it no more",
                    before.m_queueEntryId);
}

// The entry's earlier package parts that the new ticket no longer uses:
// those whose reference a new part (one of added) also has, so that the new
// ticket's references find only the parts of the new package, and those the
// new ticket names nowhere, which would otherwise be printed with it. Rows of
// files the run list step fetched are the step's.
std::vector<ContentTableRecord> UnusedParts(const std::wstring& queueEntryID,
                                            const std::vector<ContentTableRecord>& added,
                                            const std::set<std::wstring>& namedUrls)
{
    // Has to run before the new parts are stored. Read afterwards, the rows would include the new
    // parts, whose references are all in newReferences, and they would be listed for removal
    // themselves.
    std::vector<ContentTableRecord> rows;
    CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(queueEntryID, rows);
    std::set<std::wstring> newReferences;
    for (const ContentTableRecord& row : added)
        newReferences.insert(row.m_remoteUrl);
    std::vector<ContentTableRecord> unused;
    for (const ContentTableRecord& row : rows)
    {
        if (!StartsWith(row.m_remoteUrl, L"cid:"))
            continue;
        const bool named = std::any_of(namedUrls.begin(), namedUrls.end(), [&](const std::wstring& url) {
            return TransferUrl::NamesContentPart(row.m_remoteUrl, url);
        });
        // Say the entry has the parts cid:a, cid:b and cid:c, the new package brings its own
        // cid:a, and the new ticket names cid:a and cid:b. The old cid:a is unused because it was
        // replaced and cid:c because nothing names it, while cid:b stays.
        if (newReferences.count(row.m_remoteUrl) || !named)
            unused.push_back(row);
    }
    return unused;
}
} // namespace

CResubmitQueueProcessor::CResubmitQueueProcessor(IJDFTicketController* ticketController,
                                                 CQueueController* queueController)
    : CJobSubmissionProcessor(ticketController), m_queueController(queueController)
{
}

int CResubmitQueueProcessor::Process(JDF::JDFResponse& response, bool isMime)
{
    try
    {
        const JDF::JDFResubmissionParams params = m_message.GetResubmissionParams(0);
        const std::wstring queueEntryID = params.GetQueueEntryID();
        const std::wstring url = params.GetURL();
        if (queueEntryID.empty() || url.empty())
        {
            m_logger->Log(5, L"CResubmitQueueProcessor::Process->Not a valid QID to be resubmited");
            AnswerRefusal(response, JMF_RC_INSUFFICIENT_PARAMETERS, JMFMessageKeys::NO_QUEUEID_DEFINED_REJ_RESUBMITQUERY);
            return RESULT_DONE;
        }
        // Tested before anything is fetched, so that a resubmission that has to be refused anyway
        // costs no download.
        if (!AcceptsState(response, queueEntryID))
            return RESULT_DONE;

        std::wstring jdfText;
        // Whichever of the two fails has already written its refusal into the response.
        // StoreResubmission does not run when ReadJDF failed, since there would be no ticket to
        // store.
        if (!ReadJDF(response, url, isMime, jdfText) || !StoreResubmission(response, queueEntryID, jdfText, isMime))
            return RESULT_FAILED;

        // The answer is built before the entry is handed on, so its Status is read ahead of the
        // SubmitTicket call.
        AnswerResubmitted(response, queueEntryID);
        std::wstring handedOn = queueEntryID;
        m_ticketController->SubmitTicket(handedOn);
        return RESULT_DONE;
    }
    catch (...)
    {
        m_logger->Log(5, L"Exception caught in CResubmitQueueProcessor::Process()");
        return RESULT_FAILED;
    }
}

bool CResubmitQueueProcessor::AcceptsState(JDF::JDFResponse& response, const std::wstring& queueEntryID)
{
    // The row itself, not only its state: reading the state of an entry
    // that does not exist succeeds with no value.
    TicketTableRecord entry;
    const ERowRead read = CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ReadTicketRecord(queueEntryID,
                                                                                                         &entry);
    // A failed read is kept apart from a missing row: the sender must not be told that an entry
    // does not exist when the database merely gave no answer.
    if (read == ERowRead::Failed)
    {
        RefuseUnreadEntry(response, m_logger, L"CResubmitQueueProcessor", queueEntryID);
        return false;
    }
    if (read == ERowRead::Missing)
    {
        RefuseByState(response, queueEntryID, nullptr);
        return false;
    }
    if (RefusalCode(entry) == JMF_RC_OK)
        return true;
    RefuseByState(response, queueEntryID, &entry);
    return false;
}

int CResubmitQueueProcessor::RefusalCode(const TicketTableRecord& entry)
{
    // The send status counts as well as the state: an entry that is still Waiting but marked
    // Send_ToPrinter is refused as running. States not named here, such as Held, can be
    // resubmitted.
    const int state = entry.m_state;
    // A ticket its submission took for the printer is on its way there.
    if (state == Entry::QueueEntryStatus_Running || state == Entry::QueueEntryStatus_Suspended
        || entry.m_jdfSendStatus == TicketTask::Send_ToPrinter)
        return JMF_RC_QUEUE_ENTRY_RUNNING;
    if (state == Entry::QueueEntryStatus_Completed || state == Entry::QueueEntryStatus_Aborted)
        return JMF_RC_QUEUE_ENTRY_CLOSED;
    return JMF_RC_OK;
}

void CResubmitQueueProcessor::RefuseByState(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                            const TicketTableRecord* entry)
{
    // A null entry means that no row was found. With a row, call this only if RefusalCode refuses
    // it, because JMF_RC_OK would fall through to the last branch and be answered as closed.
    const int code = entry ? RefusalCode(*entry) : JMF_RC_QUEUE_ENTRY_NOT_FOUND;
    if (code == JMF_RC_QUEUE_ENTRY_NOT_FOUND)
    {
        m_logger->Log(5, L"CResubmitQueueProcessor::Process->Not able to get the JDFTICKET");
        AnswerRefusal(response, JMF_RC_QUEUE_ENTRY_NOT_FOUND,
                      JDF::WString(JMFMessageKeys::FAIL_FIND_QUEUEID + queueEntryID +
                                   JMFMessageKeys::IN_DB_REJ_RESUBMIT_QUERY));
    }
    else if (code == JMF_RC_QUEUE_ENTRY_RUNNING)
    {
        m_logger->Log(5, L"CResubmitQueueProcessor::Process->Job is suspended/running state");
        AnswerRefusal(response, JMF_RC_QUEUE_ENTRY_RUNNING,
                      JMFMessageKeys::UNABLE_CHANGE_STATE_RESUBMIT_REJ_RESUBMIT_QUERY);
    }
    else
    {
        m_logger->Log(5, L"CResubmitQueueProcessor::Process->Job is Completed/Aborted state");
        AnswerRefusal(response, JMF_RC_QUEUE_ENTRY_CLOSED, JMFMessageKeys::JOB_CLOSED_REJ_RESUBMIT_QUERY);
    }
}

bool CResubmitQueueProcessor::ReadJDF(JDF::JDFResponse& response, const std::wstring& url, bool isMime,
                                      std::wstring& jdfText)
{
    JDF::JDFParser parser;
    bool parsed = false;
    if (isMime)
    {
        // The package's JDF is already in m_jdfText and is stored just as it came, whereas a
        // downloaded one is written out again from the parsed document.
        parsed = parser.StringParse(m_jdfText);
        jdfText = m_jdfText;
    }
    else
    {
        std::unique_ptr<FileDownLoader> downloader(GetDownloader(url));
        // A URL for which there is no downloader is answered like a failed download.
        const EJDFFetch fetched = downloader ? FetchJDF(*downloader, url, parser) : EJDFFetch::DownloadFailed;
        if (fetched == EJDFFetch::DownloadFailed)
        {
            RefuseDownload(response, url);
            return false;
        }
        // A file that arrived but did not parse is not refused here; it leaves m_activeNode unset
        // and is caught by the check at the end.
        parsed = fetched == EJDFFetch::Parsed;
        if (parsed)
            jdfText = parser.GetDocument().Write2String();
    }
    if (parsed)
    {
        m_document = parser.GetDocument();
        const JDF::KElement root = m_document.GetRoot();
        // Well-formed XML with another root element also leaves m_activeNode null, so it is
        // refused like text that does not parse.
        if (root.GetLocalName() == L"JDF")
        {
            CJDFUtils utils;
            utils.InitFromNode(JDF::JDFNode(root));
            m_activeNode = utils.GetActiveNode();
        }
    }
    if (m_activeNode.isNull())
    {
        m_logger->Log(5, L"CResubmitQueueProcessor::Process->Job Unable to parse the JDF");
        RefuseDownload(response, url);
        return false;
    }
    return true;
}

bool CResubmitQueueProcessor::StoreResubmission(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                                const std::wstring& jdfText, bool isMime)
{
    // Stays empty for a ticket fetched by URL. UnusedParts then has no replaced references and
    // picks only the earlier package parts the new ticket does not name.
    std::vector<ContentTableRecord> parts;
    if (isMime)
    {
        // A missing message and a body that is not multipart both give a null pointer here, and
        // the failure text then keeps its initial "no package".
        auto* body = m_mimeMessage ? dynamic_cast<JDF::MIMEMultiPart*>(m_mimeMessage->getBody(false)) : nullptr;
        std::wstring failure = L"no package";
        if (!body || !MimeContentRecords(*body, m_cachedFiles, parts, failure))
        {
            m_logger->Log(5, L"CResubmitQueueProcessor::Process->Resubmission %s not stored: %s", queueEntryID, failure);
            AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::IN_DB_REJ_RESUBMIT_QUERY);
            return false;
        }
    }
    // Decided on the row as it is when the new ticket is written: an entry
    // whose submission took its ticket meanwhile, or that ended, refuses it.
    bool decided = false;
    // Receives a copy of the row as it was before the change. The refusal below needs its state,
    // and MoveJobSubscriptions needs its old job ids.
    TicketTableRecord entry;
    const std::vector<ContentTableRecord> unused =
        UnusedParts(queueEntryID, parts, NamedFileUrls(m_document.GetRoot()));
    std::vector<int32_t> unusedIds;
    for (const ContentTableRecord& row : unused)
        unusedIds.push_back(row.m_contentId);
    // The new ticket, its parts and the ids of the unused parts go into one call, and the
    // callback's result says whether the row may still be changed.
    const bool stored = CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        queueEntryID,
        [&](const TicketTableRecord& now, TicketTableRecord& change) {
            // Stays false if the callback is not reached, which is how the code below tells an
            // entry without a row from one whose state refuses the change.
            decided = true;
            entry = now;
            change.m_jdf = jdfText;
            change.m_jobId = m_activeNode.GetJobID(false);
            change.m_jobPartId = m_activeNode.GetJobPartID(false);
            // Processed again once the work under way on the entry ended.
            change.m_jdfSendStatus = TicketTask::Send_Resubmitted;
            return RefusalCode(now) == JMF_RC_OK;
        },
        parts, unusedIds);
    if (!stored)
    {
        // Three outcomes meet here: no row was seen, the row's state refused the change, or the
        // state was fine but storing failed. Only the last goes on to the general error.
        if (!decided || RefusalCode(entry) != JMF_RC_OK)
        {
            RefuseByState(response, queueEntryID, decided ? &entry : nullptr);
            return false;
        }
        m_logger->Log(5, L"CResubmitQueueProcessor::Process->Job Unable to update the TicketURL");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::IN_DB_REJ_RESUBMIT_QUERY);
        return false;
    }
    // From here on the new ticket is stored. Subscriptions are moved and old files deleted only
    // now, because after a refusal the entry still needs its old job ids and parts.
    MoveJobSubscriptions(entry, m_activeNode.GetJobID(false), m_activeNode.GetJobPartID(false), m_logger);
    // The files of the parts the new ticket replaced go with their rows.
    for (const ContentTableRecord& row : unused)
        OwnContentFiles::Remove(row);
    KeepFetchedJDF(queueEntryID);
    return true;
}

void CResubmitQueueProcessor::AnswerResubmitted(JDF::JDFResponse& response, const std::wstring& queueEntryID)
{
    // The row is read again for its state alone; the ids in the answer come from the call and from
    // the new ticket.
    TicketTableRecord row;
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(queueEntryID, &row);
    JDF::JDFQueueEntry entry = AppendAnswerQueue(response, m_deviceID, m_queueController).AppendQueueEntry();
    entry.SetQueueEntryID(queueEntryID);
    entry.SetDeviceID(m_deviceID);
    entry.SetJobID(m_activeNode.GetJobID(false));
    entry.SetJobPartID(m_activeNode.GetJobPartID(false));
    SetQueueEntryState(entry, row);
}

void CResubmitQueueProcessor::RefuseDownload(JDF::JDFResponse& response, const std::wstring& url)
{
    // A URL may carry a user name and password, and this text goes both to the sender and into the
    // log, so they are cut out first.
    const std::wstring comment =
        std::wstring(JMFMessageKeys::FAIL_DNLOD_JDF_FILE_FRM) + L" " + TransferUrl::WithoutUserInfo(url);
    JDF::JDFNotification notification = AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER);
    AddErrorReason(notification, L"Invalid parameters");
    response.AppendComment().SetText(comment);
    m_logger->Log(5, L"CResubmitQueueProcessor::Process->%s", comment);
}
