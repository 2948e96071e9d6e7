#pragma once

struct DeviceTableRecord;
struct TicketTableRecord;
class CDeviceJobEventInfo;

// A print server's status signal generator. Each request copies what it is
// given, looks up the subscriptions it concerns on the caller's thread and
// is queued; 0.
class IStatusSignalGenerator
{
public:
    virtual int GenerateTicketStatusSignal(TicketTableRecord* ticket, CDeviceJobEventInfo* info) = 0;
    virtual int GenerateDeviceStatusSignal(DeviceTableRecord* device) = 0;
    virtual int GenerateReuturnQueueEntry(TicketTableRecord* ticket) = 0;

protected:
    // Owners delete the generator itself, never through this interface.
    ~IStatusSignalGenerator() = default;
};
