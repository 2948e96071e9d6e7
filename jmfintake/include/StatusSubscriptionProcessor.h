#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "jdf/JDFJMF.h"

class IStatusSubDataProvider;
class ITicketDataProvider;
struct StatusSubTableRecord;

// Stores a Status query as a status subscription (a STATSSUBS row) for the
// status signal updater. Three kinds: a job subscription (the StatusQuParams
// name a JobID of a job this SenderID submitted; stored once), a
// device-wide one (DeviceDetails without JobDetails) and an all-jobs one
// (JobDetails), both without JobID and JobPartID, stored under the device
// "ZQL DOR Urezizezo" with "-1" ids and refreshed in place when the same
// subscriber asks again; a global subscription sent to a device is logged
// and not stored. The Response says Subscribed "true" once the row is
// stored; a Subscription without URL is refused with 111 and a row that
// could not be stored with 1, both Subscribed "false". A query without
// Subscription is stored with an empty URL.
class CStatusSubscriptionProcessor : public CRequestProcessor
{
public:
    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;

    // The stored texts of the detail levels, by enumeration number.
    static std::wstring GetDeviceDetails(JDF::JDFStatusQuParams::EnumDeviceDetails details);
    static std::wstring GetJobDetails(JDF::JDFStatusQuParams::EnumJobDetails details);

private:
    void StoreJobSubscription(JDF::JDFResponse& response, ITicketDataProvider& tickets,
                              IStatusSubDataProvider& subscriptions, StatusSubTableRecord& record);
    void StoreGlobalSubscription(JDF::JDFResponse& response, IStatusSubDataProvider& subscriptions,
                                 StatusSubTableRecord& record, bool deviceWide);
    // Subscribed "true", or the refusal of a row that was not stored.
    void AnswerStored(JDF::JDFResponse& response, bool stored);
};
