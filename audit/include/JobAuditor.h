#pragma once

#include "IJDFTicketAccessController.h"
#include "IJobAuditor.h"
#include "TableRecords.h"
#include "jdf/JDFAudit.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"

#include <list>
#include <mutex>

class CDeviceJobEventInfo;
class Logger;

// Writes what the printer reports about a job into the job's JDF ticket:
// phase times on every call, device, resource and ganged-job audits on a
// status change, colour verification results for proof jobs. The audits go
// into the entry's stored ticket, read and saved under one save handle of
// the ticket access controller, and the ticket is handed back in the
// caller's row. One object may be shared by many threads: calls take turns.
class CJobAuditor : public IJobAuditor
{
public:
    // The controller is borrowed and may be null (the ticket then only goes
    // back in the row).
    explicit CJobAuditor(IJDFTicketAccessController* ticketAccessController);
    ~CJobAuditor() override;
    CJobAuditor(const CJobAuditor&) = delete;
    CJobAuditor& operator=(const CJobAuditor&) = delete;

    // 0 with the updated ticket in the row's JDF; -1, the row unchanged,
    // when the ticket is empty, does not parse, has no DigitalPrinting node,
    // the controller gives no handle, the ticket with the audits could not
    // be stored or the JDF library throws. An end step goes into the
    // entry's ENDSTEP with the ticket's save.
    int WriteJDFAuditInfo(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                          std::optional<int> endStep = std::nullopt) override;
    // The same audits written into the document of a handle the caller
    // holds, which the caller stores or gives back; neither the handle nor
    // the row changes otherwise. 0, or -1 as above (the document may then
    // hold part of the audits).
    int WriteJDFAuditInfo(TicketTableRecord& ticket, JDFTicketHandle& held, CDeviceJobEventInfo* info,
                          AUDITFOR reason);

    // Writing steps, valid only inside a call after a successful Init.
    JDF::JDFPhaseTime WritePhaseTime(JDF::JDFAuditPool& pool);
    void WriteAuditForMarlu(JDF::JDFAuditPool& pool);
    int WriteCustomeGangedInfo(JDF::JDFAuditPool& pool);
    int WriteApprovalDetails();
    // Writes nothing; 0.
    int WriteProcessRun(JDF::JDFAuditPool& pool, JDF::JDFNode& node);
    // 1 when a PhaseTime of the pool matches the record's print times and
    // sender id, else 0.
    int DoesPhaseTimeExists(JDF::JDFAuditPool& pool, CDeviceJobEventInfo& info);
    // At the job's end (the accounting audit): every PhaseTime still open
    // (without End, or InProgress) ends at the record's print end, else
    // now, with Status Stopped; returns the last one closed (null for
    // none).
    JDF::JDFPhaseTime WriteFinalPhaseTime(JDF::JDFAuditPool& pool);
    // A Device with the row's hold device id in the PhaseTime, then one
    // ResourceAudit per resource; 0.
    int WriteResourceAudit(JDF::JDFPhaseTime& phaseTime, std::list<JDF::JDFResource>& resources);

private:
    // Takes the stored ticket of the held handle (without one, the row's
    // ticket, parsed) and finds its DigitalPrinting and Approval nodes and
    // their audit pools; false (logged) when the call cannot go on.
    bool Init(TicketTableRecord& ticket, const JDFTicketHandle* stored, CDeviceJobEventInfo* info);
    // The steps of one call, the lock held: the audits into the stored
    // ticket, then its save.
    int WriteAudits(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                    std::optional<int> endStep);
    // The audits the reason calls for into the held ticket Init took, then
    // its save; true when stored, with the text stored in the row.
    bool SaveAudits(CHeldTicket& held, AUDITFOR reason, std::optional<int> endStep, TicketTableRecord& ticket);
    // The ticket Init took, as text, into the row.
    void KeepWrittenText(TicketTableRecord& ticket);
    // True (logged) without an event record.
    bool WithoutRecord(const CDeviceJobEventInfo* info);
    // The audits the reason calls for into the ticket Init took.
    void WriteAuditsFor(AUDITFOR reason);
    // Runs a call's steps under the lock; -1 for an exception.
    template <typename Steps> int Guarded(Steps steps);

    CDeviceJobEventInfo* mEventInfoP = nullptr;
    JDF::JDFAuditPool mDPAuditPool;
    JDF::JDFNode mDPNode;
    JDF::JDFNode mApprovalNode;
    JDF::JDFAuditPool mApprovalAuditPool;
    JDF::JDFDoc mJDFDoc;
    TicketTableRecord mTicketRecord;
    Logger* mLoggerP;
    IJDFTicketAccessController* mTicketAcsessControllerP;
    std::mutex m_callMutex;
};
