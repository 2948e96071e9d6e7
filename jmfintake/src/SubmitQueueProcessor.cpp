#include "SubmitQueueProcessor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "FileDownLoader.h"
#include "IJDFTicketController.h"
#include "JDFUtils.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "Logger.h"
#include "RequestDownloadFolder.h"
#include "StringUtils.h"
#include "TransferUrl.h"
#include "UrlUserInfo.h"

#include "jdf/JDF.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace
{
// The device ID the interpreter gives a request that named no device.
const std::wstring NO_DEVICE_NAMED = L"ZQL DOR Urezizezo";

constexpr int RESULT_STORED = 0;
constexpr int RESULT_FAILED = 1;
constexpr int RESULT_UNREADABLE = 8;
constexpr int RESULT_DUPLICATE = 12;

constexpr int STATE_WAITING = 2;
constexpr int STATE_HELD = 3;
constexpr int PRINTER_STATUS_WAITING = 1;
constexpr int PRINTER_STATUS_HELD = 10;
constexpr int CACHE_STATE_CACHED = 1;

// Makes the duplicate test and the insert of a new entry one step.
std::mutex g_submissionLock;

TimeStamp LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

bool IsMimeSeparator(wchar_t c)
{
    return std::wstring(L"()<>@,;:\\\"/?=").find(c) != std::wstring::npos;
}

// The parameter value that starts at from: a quoted string without its
// quotes and with its backslash escapes resolved, or the text up to the
// next ";".
std::wstring ParameterValue(const std::wstring& params, size_t from)
{
    if (from >= params.size() || params[from] != L'"')
    {
        const size_t end = params.find(L';', from);
        return params.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
    }
    std::wstring value;
    for (size_t i = from + 1; i < params.size() && params[i] != L'"'; ++i)
    {
        if (params[i] == L'\\' && i + 1 < params.size())
            ++i;
        value += params[i];
    }
    return value;
}

// A refusal whose Error also carries a reason text.
void AnswerInvalidParameters(JDF::JDFResponse& response, const std::wstring& comment)
{
    JDF::JDFNotification notification = AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER, comment);
    JDF::KElement error = notification.GetElement(L"Error", JDF::WString(), 0);
    error.SetText(L"Invalid parameters");
}

std::wstring RefusalComment(const std::wstring& first, const std::wstring& detail)
{
    return first + L" " + detail + L" " + JMFMessageKeys::REJ_SUBMIT_QUERY_CMD;
}
} // namespace

CSubmitQueueProcessor::CSubmitQueueProcessor(IJDFTicketController* ticketController)
    : m_ticketController(ticketController)
{
}

CSubmitQueueProcessor::~CSubmitQueueProcessor() = default;

int CSubmitQueueProcessor::Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message)
{
    m_deviceID = deviceID;
    m_senderID = senderID;
    m_message = message;
    return 1;
}

int CSubmitQueueProcessor::AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                                              JDF::MIMEMessage* message)
{
    m_jdfText = jdfText;
    m_cachedFiles = cachedFiles;
    m_mimeMessage = message;
    return 1;
}

int CSubmitQueueProcessor::Process(JDF::JDFResponse& response, bool isMime)
{
    m_logger->Log(5, L"Inside CSubmitQueueProcessor::Process()");
    int result = RESULT_FAILED;
    std::wstring queueEntryID;
    try
    {
        result = isMime ? CreateNewJobFromMimeMessage(response, m_mimeMessage, m_jdfText, m_cachedFiles, queueEntryID)
                        : CreateQueueEntryID(response, queueEntryID, false);
        if (result == RESULT_DUPLICATE)
            return RESULT_STORED;
        if (result != RESULT_STORED)
            return result;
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
    m_jdfText = jdfText;
    auto* body = message ? dynamic_cast<JDF::MIMEMultiPart*>(message->getBody(false)) : nullptr;
    if (!body)
    {
        AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_UNREADABLE;
    }
    std::vector<int> contentIDs;
    for (int index = 0; index < body->getBodyPartCount(); ++index)
    {
        auto* part = dynamic_cast<JDF::MIMEBasicPart*>(body->getBodyPart(index, false));
        if (!part)
            continue;
        JDF::WString contentID;
        JDF::WString fileName;
        GetContentIDFileName(part, contentID, fileName, index);
        if (index == 0)
        {
            const int result = StoreTicket(response, queueEntryID, true);
            if (result != RESULT_STORED)
                return result;
            continue;
        }
        if (index == 1)
            continue;
        const size_t fileIndex = static_cast<size_t>(index - 2);
        if (fileIndex >= cachedFiles.size())
        {
            m_logger->Log(5, L"CSubmitQueueProcessor::CreateNewJobFromMimeMessage->No cache file for part %d", index);
            Withdraw(response, queueEntryID, contentIDs, L"content part without its file");
            return RESULT_FAILED;
        }
        ContentTableRecord record;
        record.m_queueEntryId = queueEntryID;
        record.m_cachedFilePath = cachedFiles[fileIndex];
        record.m_remoteUrl = contentID;
        record.m_displayName = fileName;
        record.m_cacheState = CACHE_STATE_CACHED;
        if (!CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&record))
        {
            m_logger->Log(5, L"CSubmitQueueProcessor::CreateNewJobFromMimeMessage->Failed in Add CONTENT_S_CACHEFILEPATH");
            Withdraw(response, queueEntryID, contentIDs, L"content row not stored");
            return RESULT_FAILED;
        }
        contentIDs.push_back(record.m_contentId);
    }
    if (queueEntryID.empty())
    {
        AnswerInvalidParameters(response, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_UNREADABLE;
    }
    WriteAnswer(response, queueEntryID);
    return RESULT_STORED;
}

void CSubmitQueueProcessor::GetContentIDFileName(JDF::MIMEBasicPart* part, JDF::WString& contentID,
                                                 JDF::WString& fileName, int index)
{
    std::wstring reference = L"cid:";
    std::wstring id = part->getContentID();
    if (id.size() >= 2 && IsMimeSeparator(id.front()) && IsMimeSeparator(id.back()))
        id = id.substr(1, id.size() - 2);
    reference += id.empty() ? std::to_wstring(index) : id;
    contentID = reference;

    const std::wstring params = part->getContentDispParams();
    const std::wstring key = L"filename=";
    const size_t start = params.find(key);
    if (start != std::wstring::npos)
    {
        fileName = ParameterValue(params, start + key.size());
        return;
    }
    const wchar_t* extension = index == 0 ? L".jmf" : index == 1 ? L".jdf" : L".pdf";
    fileName = reference + extension;
}

int CSubmitQueueProcessor::CreateQueueEntryID(JDF::JDFResponse response, std::wstring& queueEntryID, bool isMime)
{
    const int result = StoreTicket(response, queueEntryID, isMime);
    if (result == RESULT_STORED)
        WriteAnswer(response, queueEntryID);
    return result;
}

bool CSubmitQueueProcessor::ReadJDF(JDF::JDFResponse& response, bool isMime, std::wstring& jdfText, int& result)
{
    JDF::JDFParser parser;
    if (isMime)
    {
        jdfText = m_jdfText;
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
        const std::wstring shownURL = TransferUrl::WithoutUserInfo(url);
        std::unique_ptr<FileDownLoader> downloader(GetDownloader(url));
        m_downloadFolder = std::make_unique<CRequestDownloadFolder>(ConfigStore::GetJDFDownloadPath());
        if (!downloader || !m_downloadFolder->IsReady() ||
            downloader->DownLoad(url, m_downloadFolder->Path(), m_downloadedPath) != 0 ||
            !FitsTextBound(m_downloadedPath))
        {
            const std::wstring comment = RefusalComment(JMFMessageKeys::FAIL_DNLOD_JDF_FILE_FRM, shownURL);
            m_logger->Log(5, L"Response to submission would be invalid due to failure in download");
            m_logger->Log(5, L"Inside CSubmitQueueProcessor::CreateQueueEntryID() failed to download %s", comment);
            AnswerInvalidParameters(response, comment);
            result = downloader ? RESULT_FAILED : RESULT_UNREADABLE;
            return false;
        }
        if (!parser.Parse(m_downloadedPath))
        {
            m_logger->Log(5, L"Response to submission would be invalid due to ZQLJMF_JDF_PARSE_FAIL");
            AnswerInvalidParameters(response, RefusalComment(JMFMessageKeys::FAIL_DNLOD_JDF_FILE_FRM, shownURL));
            result = RESULT_UNREADABLE;
            return false;
        }
        jdfText = parser.GetDocument().Write2String();
    }
    m_document = parser.GetDocument();
    m_root = m_document.GetJDFRoot();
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

int CSubmitQueueProcessor::StoreTicket(JDF::JDFResponse& response, std::wstring& queueEntryID, bool isMime)
{
    m_logger->Log(5, L"Inside CSubmitQueueProcessor::CreateQueueEntryID()");
    const JDF::JDFQueueSubmissionParams params = m_message.GetQueueSubmissionParams(0);
    std::wstring jdfText;
    int result = RESULT_UNREADABLE;
    try
    {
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
    const std::wstring jobID = m_root.GetJobID(false);
    const std::wstring jobPartID = m_activeNode.isNull() ? std::wstring() : std::wstring(m_activeNode.GetJobPartID(false));
    m_hold = !params.isNull() && params.GetHold();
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
    record.m_jobId = jobID;
    record.m_jobPartId = jobPartID;
    record.m_submissionTime = LocalTimeNow();
    record.m_lastUpdateTime = record.m_submissionTime;
    record.m_statusMessage = m_hold ? L"Held" : L"Waiting";
    record.m_state = m_hold ? STATE_HELD : STATE_WAITING;
    record.m_status = m_hold ? PRINTER_STATUS_HELD : PRINTER_STATUS_WAITING;

    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    std::lock_guard<std::mutex> lock(g_submissionLock);
    std::wstring presentID;
    if (!ConfigStore::AllowDuplicateJobs() && tickets->IsJobPresent(jobID, jobPartID, m_senderID, presentID))
    {
        m_logger->Log(1, L"JobId %s %s", presentID, L" resubmission from JMFHandler");
        m_logger->Log(5, L"Response to submission would be invalid due to duplicate job!");
        return RESULT_DUPLICATE;
    }
    if (!tickets->AddTicket(&record))
    {
        // A row added before a column failed is no entry: take it back.
        if (!record.m_queueEntryId.empty())
            tickets->RemoveTicket(record.m_queueEntryId);
        m_logger->Log(5, L"CSubmitQueueProcessor::CreateQueueEntryID->Failed while adding the ticket record!");
        m_logger->Log(5, L"Response to submission would be invalid due to failure in pTikcetDataProvider->AddTicket!");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
        return RESULT_FAILED;
    }
    queueEntryID = record.m_queueEntryId;
    KeepDownloadedJDF(queueEntryID);
    m_logger->Log(5, L"Exiting CSubmitQueueProcessor::CreateQueueEntryID()");
    return RESULT_STORED;
}

bool CSubmitQueueProcessor::FitsTextBound(const std::wstring& path)
{
    struct stat status = {};
    const long long bound = ConfigStore::GetMaxTextBodySize();
    if (::stat(StringUtils::UTF8FromUni(path).c_str(), &status) == 0 && status.st_size <= bound)
        return true;
    m_logger->Log(1, L"The downloaded JDF %s is larger than %d bytes or unreadable; it is not read", path, bound);
    return false;
}

void CSubmitQueueProcessor::KeepDownloadedJDF(const std::wstring& queueEntryID)
{
    if (!m_downloadFolder)
        return;
    const std::wstring kept = m_downloadFolder->Publish(m_downloadedPath);
    if (!kept.empty())
        m_logger->Log(3, L"The JDF of queue entry %s is kept as %s", queueEntryID, kept);
}

void CSubmitQueueProcessor::TakeDeviceFromTicket()
{
    if (m_deviceID != NO_DEVICE_NAMED || m_root.isNull())
        return;
    CJDFUtils utils;
    utils.InitFromNode(m_root);
    JDF::JDFNode printing;
    if (utils.FindDPNode(printing) != 0 || printing.isNull())
        return;
    const JDF::JDFResourceLinkPool pool = printing.GetResourceLinkPool();
    if (pool.isNull())
        return;
    const JDF::KElement linkElement = pool.GetElement(L"DeviceLink", JDF::WString(), 0);
    if (linkElement.isNull())
        return;
    const JDF::JDFResourceLink link(linkElement);
    const JDF::JDFResource target = link.GetTarget();
    if (target.isNull() || target.GetNodeName() != L"Device")
        return;
    const std::wstring deviceID = JDF::JDFDevice(target).GetDeviceID();
    if (deviceID.empty())
        return;
    m_deviceID = deviceID;
    m_logger->Log(5, L"Device Element Found with %s as Device ID", m_deviceID);
}

void CSubmitQueueProcessor::WriteAnswer(JDF::JDFResponse& response, const std::wstring& queueEntryID)
{
    try
    {
        JDF::JDFQueueEntry entry = response.AppendQueueEntry();
        entry.SetQueueEntryID(queueEntryID);
        entry.SetDeviceID(m_deviceID);
        if (m_activeNode.isNull())
            return;
        entry.SetStatus(m_hold ? JDF::JDFQueueEntry::QueueEntryStatus_Held : JDF::JDFQueueEntry::QueueEntryStatus_Waiting);
        entry.SetJobID(m_activeNode.GetJobID(true));
        entry.SetJobPartID(m_activeNode.GetJobPartID(false));
        entry.SetSubmissionTime(JDF::JDFDate());
        const JDF::JDFQueueFilter filter = m_message.GetQueueFilter(0);
        if (!filter.isNull() && filter.GetMaxEntries() > 0)
            AppendDeviceQueue(response, filter.GetMaxEntries());
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"Response to submission would be invalid due to failure in getting the job ID details from the JDF!");
    }
}

void CSubmitQueueProcessor::AppendDeviceQueue(JDF::JDFResponse& response, int maxEntries)
{
    JDF::JDFQueue queue = response.AppendQueue();
    queue.SetDeviceID(m_deviceID);
    queue.SetStatus(JDF::JDFQueue::Status_Running);
    queue.AppendDevice().SetDeviceID(m_deviceID);
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    int count = 0;
    for (const std::wstring& id : tickets->GetAllQueueEntryIds(m_deviceID))
    {
        if (count++ >= maxEntries)
            break;
        JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
        entry.SetQueueEntryID(id);
        TicketTableRecord record;
        if (!tickets->GetTicketRecord(id, &record))
            continue;
        entry.SetDeviceID(record.m_holdDeviceId);
        entry.SetJobID(record.m_jobId);
        entry.SetJobPartID(record.m_jobPartId);
        entry.SetStatus(static_cast<JDF::JDFQueueEntry::EnumQueueEntryStatus>(GetQueueEntryStatus(record.m_status)));
    }
}

void CSubmitQueueProcessor::Withdraw(JDF::JDFResponse& response, const std::wstring& queueEntryID,
                                     const std::vector<int>& contentIDs, const std::wstring& reason)
{
    IContentDataProvider* contents = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    for (int contentID : contentIDs)
        contents->DeleteRecord(contentID);
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->RemoveTicket(queueEntryID);
    m_logger->Log(5, L"Submission %s withdrawn: %s", queueEntryID, reason);
    AnswerRefusal(response, JMF_RC_GENERAL_ERROR, JMFMessageKeys::REJ_SUBMIT_QUERY_CMD);
}

int CSubmitQueueProcessor::GetQueueEntryStatus(int printerJobStatus)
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
