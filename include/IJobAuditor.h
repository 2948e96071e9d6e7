#pragma once

#include <optional>

struct TicketTableRecord;
class CDeviceJobEventInfo;

// Why audits are written; every reason writes the phase-time audit.
enum AUDITFOR
{
    AUDITFOR_ACCOUNTING = 1,
    AUDITFOR_RESOURCE_AUDITED = 2,
    AUDITFOR_PRINTING_PROGRESS = 3,
    AUDITFOR_STATUS_CHANGE = 4
};

// Writes what happened to a job on the printer into its JDF ticket.
class IJobAuditor
{
public:
    // 0 with the updated ticket in the row's JDF, -1 on failure. One call
    // at a time per auditor. With an end step the ticket's save stores it
    // as the entry's ENDSTEP in the same write.
    virtual int WriteJDFAuditInfo(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                                  std::optional<int> endStep = std::nullopt) = 0;
    virtual ~IJobAuditor() = default;
};
