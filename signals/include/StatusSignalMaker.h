#pragma once

#include "TableRecords.h"

#include <string>

class CDeviceJobEventInfo;
class Logger;

namespace JDF
{
class JDFMessage;
class JDFSignal;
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
    // be null.
    int MakeStatusSignal(StatusSubTableRecord* subscription, CDeviceJobEventInfo* info);
    std::wstring GetSignal() const { return m_strSignal; }

private:
    void MakeDeviceSignal(JDF::JDFSignal& signal, const JDF::JDFMessage& query,
                          const StatusSubTableRecord& subscription, bool registered);
    // false when the signal cannot be made.
    bool MakeJobSignal(JDF::JDFSignal& signal, const JDF::JDFMessage& query, CDeviceJobEventInfo* info,
                       bool registered);

    std::wstring m_strSignal;
    TicketTableRecord m_TicketRecord;
    DeviceTableRecord m_DeviceRecord;
    Logger* m_pLogger;
};
