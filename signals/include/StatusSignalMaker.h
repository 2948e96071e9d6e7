#pragma once

#include "TableRecords.h"

#include <string>

class CDeviceJobEventInfo;
class Logger;

namespace JDF
{
class JDFMessage;
class JDFResponse;
} // namespace JDF

// Builds the JMF Signal that answers one stored status subscription: a
// device signal (brief, or the device's stored description for a
// registered subscriber) for a maker loaded with a device row, a job signal
// for one loaded with a ticket row.
class CStatusSignalMaker
{
public:
    // The logger is borrowed.
    explicit CStatusSignalMaker(Logger* logger);

    void Init(DeviceTableRecord device);
    void Init(TicketTableRecord ticket);

    // 0 with the new signal in GetSignal; -1 for a null subscription, a
    // stored Query that does not parse or an exception of the JDF library
    // (the signal is then empty). A job signal sets the record's
    // nPercentComplete to 100 for a printed job (STATUS 11); the record may
    // be null. PercentCompleted is left out while the record's percentage
    // is unknown (below 0).
    int MakeStatusSignal(StatusSubTableRecord* subscription, CDeviceJobEventInfo* info);
    // Answers a Status query that asks once (without Subscription) in its
    // Response with what a signal to a subscriber that is not registered
    // would hold: the loaded device's DeviceInfo, or, for a maker loaded
    // with a ticket row, a DeviceInfo with the job's JobPhase (the device
    // row loaded too gives its status). false after an exception of the
    // JDF library.
    bool AnswerStatusQuery(JDF::JDFResponse& response, const JDF::JDFMessage& query);
    std::wstring GetSignal() const { return m_strSignal; }

private:
    // Each fills a Signal or the Response to a query.
    void MakeDeviceSignal(JDF::JDFMessage& signal, const JDF::JDFMessage& query, const std::wstring& deviceId,
                          bool registered);
    // false when the signal cannot be made.
    bool MakeJobSignal(JDF::JDFMessage& signal, const JDF::JDFMessage& query, CDeviceJobEventInfo* info,
                       bool registered);

    std::wstring m_strSignal;
    TicketTableRecord m_TicketRecord;
    DeviceTableRecord m_DeviceRecord;
    Logger* m_pLogger;
};
