/*
 * Turns a Status message into stored subscription rows, or answers it at once when it carries no
 * Subscription. Process copies the query into a record and sorts it: a query that names no job but
 * asks for JobDetails or DeviceDetails becomes one global row through StoreGlobalSubscription, and
 * the rest go through SubscribedEntries, which finds the sender's matching queue entries, to
 * StoreJobSubscription, which writes a row per entry. Both store methods test for an existing row
 * and write under one process-wide mutex. Refusals travel in the response, not in the return
 * value.
 */
#include "StatusSubscriptionProcessor.h"

#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "StatusPoll.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace
{
// Which existing rows NeedStatusSubscription is asked to look for: MODE_JOB goes with a row for
// one queue entry, the other two with the global rows, whose three IDs are all the same marker and
// so cannot tell the two kinds apart.
constexpr int MODE_JOB = 0;
constexpr int MODE_DEVICE_WIDE = 1;
constexpr int MODE_ALL_JOBS = 2;

// Makes the test for an existing subscription and the storing of the new
// one a single step.
std::mutex g_subscriptionLock;

// Adds the row; one that failed part-way through its columns is taken back.
bool AddSubscription(IStatusSubDataProvider& subscriptions, StatusSubTableRecord& record)
{
    if (subscriptions.AddRecord(&record))
        return true;
    // AddRecord can fail after the row exists; an id other than -1 shows that, and the incomplete
    // row must not stay behind as a subscription.
    if (record.m_id != -1)
        subscriptions.DeleteRecord(record.m_id);
    return false;
}

// Whether the sender has no channel to the entry yet. The provider's test
// needs a JobID: an entry submitted without one is looked up by its queue
// entry id. A read that fails leaves the answer to the add.
bool IsNewJobSubscription(IStatusSubDataProvider& subscriptions, StatusSubTableRecord& row)
{
    if (!row.m_jobId.empty())
        return subscriptions.NeedStatusSubscription(row, MODE_JOB);
    std::vector<StatusSubTableRecord> present;
    subscriptions.GetRecords(row.m_queueEntryId, row.m_senderId, row.m_jobId, row.m_jobPartId, true, present);
    return present.empty();
}

// A RepeatTime cut to its whole part; -1 (not set) when it is no number
// an int holds.
int WholeSeconds(double seconds)
{
    // The limits lie one beyond the int range because the cast drops the fraction: 2147483647.9
    // still fits as 2147483647, while 2147483648.0 gives -1. Casting a NaN or a value outside the
    // range would be undefined behaviour, so the test has to come first.
    if (!std::isfinite(seconds) || seconds <= double(INT_MIN) - 1.0 || seconds >= double(INT_MAX) + 1.0)
        return -1;
    return static_cast<int>(seconds);
}
} // namespace

// Returns 0 on every path, also after a refusal; the outcome is in the response's return code and
// its Subscribed flag. The order matters: the record is filled and the URL tested before a
// provider is fetched, so a subscription without a URL is refused without touching the database.
int CStatusSubscriptionProcessor::Process(JDF::JDFResponse& response, bool)
{
    const JDF::JDFSubscription subscription = m_message.GetSubscription(0);
    if (subscription.isNull())
    {
        m_logger->Log(5, L"Inside CStatusSubscriptionProcessor::Process() - answering a status query once");
        AnswerStatusPoll(response, m_message, m_deviceID, m_logger);
        return 0;
    }
    m_logger->Log(5, L"Inside CStatusSubscriptionProcessor::Process() - Adding to the DB");
    // Optional values are copied only when their attribute is present, so that a field the query
    // leaves out keeps the record's own default instead of the getter's.
    StatusSubTableRecord record;
    record.m_subscription = m_message.ToString();
    record.m_senderId = m_senderID;
    record.m_deviceId = m_deviceID;

    const JDF::JDFStatusQuParams params = m_message.GetStatusQuParams(0);
    if (m_message.HasAttribute(L"ID"))
        record.m_referenceId = m_message.GetID();
    if (params.HasAttribute(L"JobID"))
        record.m_jobId = params.GetJobID();
    if (params.HasAttribute(L"JobPartID"))
        record.m_jobPartId = params.GetJobPartID();
    // Kept beside the record rather than in it: the row's m_queueEntryId is taken later from the
    // entry that was found, or from the global marker.
    const std::wstring queueEntryID = params.GetQueueEntryID();
    // A JobPartID alone makes this false, so the query is not global. SubscribedEntries then finds
    // nothing for it, and StoreJobSubscription refuses it for insufficient parameters.
    const bool namesNoJob = record.m_jobId.empty() && record.m_jobPartId.empty() && queueEntryID.empty();
    if (params.HasAttribute(L"DeviceDetails"))
        record.m_deviceDetailLevel = GetDeviceDetails(params.GetDeviceDetails());
    if (params.HasAttribute(L"JobDetails"))
        record.m_jobDetailLevel = GetJobDetails(params.GetJobDetails());
    // One that names no job is to all the sender's jobs when it asks for
    // JobDetails, to the devices' status when it asks for DeviceDetails.
    const bool allJobs = namesNoJob && params.HasAttribute(L"JobDetails");
    // JobDetails wins when both attributes are present. With neither, both flags are false and the
    // query ends in the same refusal as one with only a JobPartID.
    const bool deviceWide = namesNoJob && !allJobs && params.HasAttribute(L"DeviceDetails");
    if (params.HasAttribute(L"QueueInfo"))
        record.m_queueInfo = params.GetQueueInfo() ? 1 : 0;
    if (params.HasAttribute(L"EmployeeInfo"))
        record.m_employeeInfo = params.GetEmployeeInfo() ? 1 : 0;

    if (subscription.HasAttribute(L"RepeatTime"))
        record.m_repeatTime = WholeSeconds(subscription.GetRepeatTime());
    if (subscription.HasAttribute(L"RepeatStep"))
        record.m_repeatStep = subscription.GetRepeatStep();
    // An empty URL is none: no signal could ever be sent to it.
    if (subscription.GetURL().empty())
    {
        AnswerRefusal(response, JMF_RC_SUBSCRIPTION_NOT_ACCEPTED, L"");
        response.SetSubscribed(false);
        return 0;
    }
    record.m_url = subscription.GetURL();

    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    ITicketDataProvider* tickets = access ? access->GetTicketDataProvider() : nullptr;
    // Asked for only when there is a ticket provider, so the one test below covers all three
    // pointers and *tickets can be used further down.
    IStatusSubDataProvider* subscriptions = tickets ? access->GetStatusSubDataProvider() : nullptr;
    if (!subscriptions)
    {
        m_logger->Log(5, L"Inside CStatusSubscriptionProcessor::Process() - Failed to get IStatusSubDataProvider*");
        AnswerStored(response, false);
        return 0;
    }
    if (deviceWide || allJobs)
    {
        StoreGlobalSubscription(response, *subscriptions, record, deviceWide);
        return 0;
    }
    const std::optional<std::vector<TicketTableRecord>> entries =
        SubscribedEntries(*tickets, queueEntryID, record.m_jobId, record.m_jobPartId);
    if (!entries)
    {
        m_logger->Log(1, L"Status subscription of %s: the queue entries could not be read", m_senderID);
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The queue entries could not be read");
        response.SetSubscribed(false);
        return 0;
    }
    StoreJobSubscription(response, *subscriptions, record, queueEntryID, *entries);
    return 0;
}

// Finds the queue entries a job subscription covers, limited to those of this sender. No value
// means the database could not be read; an empty list means the sender has no such entry. Process
// gives each its own refusal.
std::optional<std::vector<TicketTableRecord>>
CStatusSubscriptionProcessor::SubscribedEntries(ITicketDataProvider& tickets, const std::wstring& queueEntryID,
                                                const std::wstring& jobID,
                                                const std::wstring& jobPartID) const
{
    std::vector<TicketTableRecord> entries;
    // An empty sender must not reach GetJobQueueEntries: AnswerStatusPoll passes exactly that to
    // list a job's entries of any sender, and the subscription would then cover jobs of others.
    if (m_senderID.empty())
        return entries;
    if (queueEntryID.empty())
    {
        // With a JobPartID but no JobID the list stays empty. With a JobID, a job of parts A and B
        // queried for B keeps only B, while a job whose single entry is part A is kept for the
        // same query.
        if (!jobID.empty() && !tickets.GetJobQueueEntries(jobID, m_senderID, entries))
            return std::nullopt;
        // The one entry of a job is taken whatever part the query names.
        if (entries.size() > 1 && !jobPartID.empty())
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const TicketTableRecord& entry) { return entry.m_jobPartId != jobPartID; }),
                          entries.end());
        return entries;
    }
    TicketTableRecord row;
    const ERowRead read = tickets.ReadTicketRecord(queueEntryID, &row);
    if (read == ERowRead::Failed)
        return std::nullopt;
    // The row was read by its ID alone, so sender and job are checked here. An entry of another
    // sender gives the same empty list as one that does not exist, and the refusal does not tell
    // the two apart. The JobPartID is not compared on this path.
    if (read == ERowRead::Read && row.m_senderId == m_senderID && (jobID.empty() || row.m_jobId == jobID))
        entries.push_back(row);
    return entries;
}

// Stores one row per entry, all or none: when one add fails, the rows this call has written are
// deleted again. Entries that already have a subscription are passed over.
void CStatusSubscriptionProcessor::StoreJobSubscription(JDF::JDFResponse& response,
                                                        IStatusSubDataProvider& subscriptions,
                                                        const StatusSubTableRecord& record,
                                                        const std::wstring& queueEntryID,
                                                        const std::vector<TicketTableRecord>& entries)
{
    if (entries.empty())
    {
        m_logger->Log(5, L"Inside CStatusSubscriptionProcessor::Process() - invalid qid/jobpartid");
        // Tells a query that identified no job at all from one whose job or entry was not found
        // for this sender.
        if (record.m_jobId.empty() && queueEntryID.empty())
            AnswerRefusal(response, JMF_RC_INSUFFICIENT_PARAMETERS,
                          L"The subscription names neither a job nor DeviceDetails or JobDetails");
        else
            AnswerRefusal(response, JMF_RC_QUEUE_ENTRY_NOT_FOUND,
                          L"No queue entry of the job " + record.m_jobId + queueEntryID + L" submitted by " +
                              m_senderID);
        response.SetSubscribed(false);
        return;
    }

    // Each entry (each part of the job) gets a row of its own; of a
    // subscription that cannot be stored whole no row stays.
    std::lock_guard<std::mutex> lock(g_subscriptionLock);
    // Only the ids of rows written in this call, so that taking back leaves earlier subscriptions
    // alone.
    std::vector<int> added;
    for (const TicketTableRecord& entry : entries)
    {
        // A fresh copy for each entry keeps the settings shared and the ids apart. Job and part
        // come from the entry, not from the query, so a subscription made by QueueEntryID alone
        // still gets them.
        StatusSubTableRecord row = record;
        row.m_queueEntryId = entry.m_queueEntryId;
        row.m_jobId = entry.m_jobId;
        row.m_jobPartId = entry.m_jobPartId;
        if (!IsNewJobSubscription(subscriptions, row))
        {
            m_logger->Log(5, L"Inside CStatusSubscriptionProcessor::Process() - Job already subscribed for staus updation");
            continue;
        }
        if (!AddSubscription(subscriptions, row))
        {
            for (int id : added)
                subscriptions.DeleteRecord(id);
            AnswerStored(response, false);
            return;
        }
        added.push_back(row.m_id);
    }
    if (!added.empty())
        AnswerStored(response, true);
}

// Stores the subscription that is tied to no queue entry, or updates the one already there. It
// alters the caller's record, which Process does not use afterwards.
void CStatusSubscriptionProcessor::StoreGlobalSubscription(JDF::JDFResponse& response,
                                                           IStatusSubDataProvider& subscriptions,
                                                           StatusSubTableRecord& record, bool deviceWide)
{
    // The marker replaces all three IDs, so the row refers to no single entry, job or part.
    record.m_queueEntryId = GLOBAL_SUBSCRIPTION_ID;
    record.m_jobPartId = GLOBAL_SUBSCRIPTION_ID;
    record.m_jobId = GLOBAL_SUBSCRIPTION_ID;
    // The connector signals every device: a subscription sent to one of
    // them (to the JMF URL its device list gives) is kept as the
    // connector's.
    if (m_deviceID != CONNECTOR_DEVICE_ID)
    {
        m_logger->Log(5, L"Global subscription sent to the device %s kept as the connector's", m_deviceID);
        record.m_deviceId = CONNECTOR_DEVICE_ID;
    }

    std::lock_guard<std::mutex> lock(g_subscriptionLock);
    if (subscriptions.NeedStatusSubscription(record, deviceWide ? MODE_DEVICE_WIDE : MODE_ALL_JOBS))
    {
        m_logger->Log(5, L"Adding GLOBAL record for Device status subscription: %s", m_deviceID);
        AnswerStored(response, AddSubscription(subscriptions, record));
        return;
    }
    m_logger->Log(5, L"Device %s already subscribed for staus updation", m_deviceID);
    // Unlike a job subscription, a repeated global one overwrites the stored row, so changed
    // settings take effect. The row is addressed by record.m_id, which no line here assigns;
    // NeedStatusSubscription has to leave it in the record.
    AnswerStored(response, subscriptions.UpdateRecord(record.m_id, record));
}

// Sets the Subscribed flag for both outcomes, after the refusal has been written, so that flag and
// return code agree.
void CStatusSubscriptionProcessor::AnswerStored(JDF::JDFResponse& response, bool stored)
{
    if (!stored)
    {
        m_logger->Log(1, L"Status subscription of %s could not be stored", m_senderID);
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The subscription could not be stored");
    }
    response.SetSubscribed(stored);
}

// Gives the text that is stored as the row's detail level. Process calls it only when the
// attribute is present, so "Unknown" stands for a value outside the listed ones, not for a missing
// one.
std::wstring CStatusSubscriptionProcessor::GetDeviceDetails(JDF::JDFStatusQuParams::EnumDeviceDetails details)
{
    switch (details)
    {
    case JDF::JDFStatusQuParams::DeviceDetails_None:
        return L"None";
    case JDF::JDFStatusQuParams::DeviceDetails_Brief:
        return L"Brief";
    case JDF::JDFStatusQuParams::DeviceDetails_Modules:
        return L"Modules";
    case JDF::JDFStatusQuParams::DeviceDetails_Details:
        return L"Details";
    case JDF::JDFStatusQuParams::DeviceDetails_Capability:
        return L"Capability";
    case JDF::JDFStatusQuParams::DeviceDetails_Full:
        return L"Full";
    default:
        return L"Unknown";
    }
}

// The counterpart for JobDetails; its levels are not the same set, so the two cannot share one
// table.
std::wstring CStatusSubscriptionProcessor::GetJobDetails(JDF::JDFStatusQuParams::EnumJobDetails details)
{
    switch (details)
    {
    case JDF::JDFStatusQuParams::JobDetails_None:
        return L"None";
    case JDF::JDFStatusQuParams::JobDetails_MIS:
        return L"MIS";
    case JDF::JDFStatusQuParams::JobDetails_Brief:
        return L"Brief";
    case JDF::JDFStatusQuParams::JobDetails_Full:
        return L"Full";
    default:
        return L"Unknown";
    }
}
