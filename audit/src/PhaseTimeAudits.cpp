// The PhaseTime audits of the DigitalPrinting node: Rip and Print phases
// opened and closed from the event record's times (a phase opened ends the
// open one of its kind), the copy count of a printing-progress event on the
// latest phase, and every phase closed at the job's end.

#include "JobAuditor.h"

#include "DeviceJobEventInfo.h"
#include "NodeDefaults.h"
#include "jdf/Namespaces.h"

#include <ctime>

namespace
{
using JDF::JDFElement;
using JDF::JDFPhaseTime;

const wchar_t* const TRANS_TYPE = L"ZQL:TransType";

// Every time but the print start counts as set above 0 seconds; the print
// start counts as set when not 0.
bool IsSet(const JDF::MyDate& date)
{
    return date.GetSecondsSince1970() > 0;
}

bool IsSetPrintStart(const JDF::MyDate& date)
{
    return date.GetSecondsSince1970() != 0;
}

void SetTransType(JDFPhaseTime& phaseTime, const wchar_t* transType)
{
    phaseTime.AddNameSpace(JDF::ZQL_PREFIX, JDF::ZQL_NAMESPACE_URI);
    phaseTime.SetAttribute(TRANS_TYPE, JDF::WString(transType));
}

// The last PhaseTime of the pool holding every attribute of the filter.
JDFPhaseTime LastPhaseTime(const JDF::JDFAuditPool& pool, const JDF::mAttribute& filter)
{
    const std::vector<JDF::JDFAudit> phaseTimes = pool.GetAudits(JDF::JDFAudit::AuditType_PhaseTime, filter);
    return phaseTimes.empty() ? JDFPhaseTime() : JDFPhaseTime(phaseTimes.back());
}

void Close(JDFPhaseTime& phaseTime, const JDF::MyDate& end)
{
    phaseTime.SetEnd(end);
    phaseTime.SetStatus(JDFElement::Status_Stopped);
}

// Every phase of the kind still open (without End) but the one just opened
// ends where that one starts: phases of a kind follow each other, never
// overlap.
void CloseOpenBefore(const JDF::JDFAuditPool& pool, const wchar_t* transType, const JDFPhaseTime& opened)
{
    const JDF::MyDate start(opened.GetStart().GetSecondsSinceEpoch());
    for (const JDF::JDFAudit& audit : pool.GetAudits(JDF::JDFAudit::AuditType_PhaseTime, {{TRANS_TYPE, transType}}))
    {
        JDFPhaseTime phaseTime(audit);
        if (phaseTime != opened && !phaseTime.HasAttribute(L"End"))
            Close(phaseTime, start);
    }
}
} // namespace

JDF::JDFPhaseTime CJobAuditor::WritePhaseTime(JDF::JDFAuditPool& pool)
{
    const CDeviceJobEventInfo& event = *mEventInfoP;
    JDFPhaseTime written;
    if (!event.bPrintingProgress)
    {
        if (IsSet(event.dtRipStart))
        {
            written = pool.AddPhaseTime(JDFElement::Status_InProgress, L"", JDF::vmAttribute());
            SetTransType(written, L"Rip");
            SetConnectorAgent(written);
            written.SetStart(event.dtRipStart);
            written.SetStatus(JDFElement::Status_InProgress);
            written.RemoveAttribute(L"End");
            CloseOpenBefore(pool, L"Rip", written);
        }
        else if (IsSet(event.dtRipEnd))
        {
            JDFPhaseTime rip = LastPhaseTime(pool, {{TRANS_TYPE, L"Rip"}});
            if (!rip.isNull())
            {
                Close(rip, event.dtRipEnd);
                written = rip;
            }
        }
    }
    if (IsSetPrintStart(event.dtPrintStart))
    {
        written = pool.AddPhaseTime(JDFElement::Status_InProgress, L"", JDF::vmAttribute());
        written.init();
        SetTransType(written, L"Print");
        written.RemoveAttribute(L"End");
        SetConnectorAgent(written);
        CloseOpenBefore(pool, L"Print", written);
    }
    else if (IsSet(event.dtPrintEnd))
    {
        JDFPhaseTime latest = LastPhaseTime(pool, JDF::mAttribute());
        if (!latest.isNull())
        {
            Close(latest, event.dtPrintEnd);
            written = latest;
        }
    }
    if (event.bPrintingProgress)
    {
        JDFPhaseTime latest = LastPhaseTime(pool, JDF::mAttribute());
        if (!latest.isNull())
        {
            if (latest.HasAttribute(L"xmlns:ZQL"))
                latest.RemoveAttribute(L"xmlns:ZQL");
            latest.AddNameSpace(JDF::ZQL_PREFIX, JDF::ZQL_NAMESPACE_URI);
            latest.SetAttribute(L"ZQL:CopyCount", event.nCopyCount);
            written = latest;
        }
    }
    return written;
}

int CJobAuditor::DoesPhaseTimeExists(JDF::JDFAuditPool& pool, CDeviceJobEventInfo& info)
{
    for (const JDF::JDFAudit& audit : pool.GetAudits(JDF::JDFAudit::AuditType_PhaseTime, JDF::mAttribute()))
    {
        const JDFPhaseTime phaseTime(audit);
        if (phaseTime.HasAttribute(L"Start")
            && phaseTime.GetStart().GetSecondsSinceEpoch() != info.dtPrintStart.GetSecondsSince1970())
            continue;
        if (phaseTime.HasAttribute(L"End")
            && phaseTime.GetEnd().GetSecondsSinceEpoch() != info.dtPrintEnd.GetSecondsSince1970())
            continue;
        if (phaseTime.HasAttribute(L"DescriptiveName") && phaseTime.GetDescriptiveName() != info.strSenderID)
            continue;
        return 1;
    }
    return 0;
}

JDF::JDFPhaseTime CJobAuditor::WriteFinalPhaseTime(JDF::JDFAuditPool& pool)
{
    // The job's end: the record's print end, else the time now.
    const JDF::MyDate end = IsSet(mEventInfoP->dtPrintEnd) ? mEventInfoP->dtPrintEnd : JDF::MyDate(std::time(nullptr));
    JDFPhaseTime closed;
    for (const JDF::JDFAudit& audit : pool.GetAudits(JDF::JDFAudit::AuditType_PhaseTime, JDF::mAttribute()))
    {
        JDFPhaseTime phaseTime(audit);
        if (phaseTime.HasAttribute(L"End") && phaseTime.GetStatus() != JDFElement::Status_InProgress)
            continue;
        if (!phaseTime.HasAttribute(L"End"))
            phaseTime.SetEnd(end);
        phaseTime.SetStatus(JDFElement::Status_Stopped);
        closed = phaseTime;
    }
    return closed;
}
