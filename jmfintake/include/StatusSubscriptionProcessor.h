#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "jdf/JDFJMF.h"

#include <optional>
#include <string>
#include <vector>

class IStatusSubDataProvider;
class ITicketDataProvider;
struct StatusSubTableRecord;
struct TicketTableRecord;

// Answers a Status query. One without Subscription asks once: it is
// answered with the status itself (StatusPoll.h) and changes no
// subscription. One with a Subscription is stored as a status subscription
// (STATSSUBS rows) for the status signal updater. Three kinds: a job
// subscription (the StatusQuParams name a QueueEntryID, or a JobID, of
// entries this SenderID submitted; one row per entry, each part of the job
// its own with the entry's JobPartID, stored once), an all-jobs one
// (JobDetails) and a device-wide one (DeviceDetails), both naming no job,
// stored under the device "ZQL DOR Urezizezo" with "-1" ids, also when sent
// to a device's URL, and refreshed in place when the same subscriber asks
// again. The Response says Subscribed "true" once the rows are stored; a
// Subscription without URL is refused with 111, one naming no entry of the
// sender with 105 (7 when it names neither a job nor details), one whose
// entries could not be read or whose rows could not be stored with 1 (none
// kept), each Subscribed "false".
class CStatusSubscriptionProcessor : public CRequestProcessor
{
public:
    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;

    // The stored texts of the detail levels, by enumeration number.
    static std::wstring GetDeviceDetails(JDF::JDFStatusQuParams::EnumDeviceDetails details);
    static std::wstring GetJobDetails(JDF::JDFStatusQuParams::EnumJobDetails details);

private:
    // The sender's entries the query names: the one of the QueueEntryID,
    // else every entry (every part) of the JobID, or of a job of several
    // entries those of the JobPartID; nothing when the job database cannot
    // be read.
    std::optional<std::vector<TicketTableRecord>> SubscribedEntries(ITicketDataProvider& tickets,
                                                                    const std::wstring& queueEntryID,
                                                                    const std::wstring& jobID,
                                                                    const std::wstring& jobPartID) const;
    // A row per entry; refused without any (105, or 7 when the query names
    // no job at all).
    void StoreJobSubscription(JDF::JDFResponse& response, IStatusSubDataProvider& subscriptions,
                              const StatusSubTableRecord& record, const std::wstring& queueEntryID,
                              const std::vector<TicketTableRecord>& entries);
    void StoreGlobalSubscription(JDF::JDFResponse& response, IStatusSubDataProvider& subscriptions,
                                 StatusSubTableRecord& record, bool deviceWide);
    // Subscribed "true", or the refusal of a row that was not stored.
    void AnswerStored(JDF::JDFResponse& response, bool stored);
};
