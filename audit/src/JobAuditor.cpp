/*
 * Carries one audit call from the caller's row to the updated ticket. Both public overloads run
 * their steps through Guarded, because the document, nodes, pools and event record of a call live
 * in members that Init fills and the writing steps read. The overload without a handle tries the
 * row's text first and then the stored ticket; the other writes into the given handle and leaves
 * saving to its caller. WriteAuditsFor picks the audits by reason and must run only after Init
 * returned true.
 */
#include "JobAuditor.h"

#include "DeviceJobEventInfo.h"
#include "IJDFTicketAccessController.h"
#include "JDFUtils.h"
#include "Logger.h"
#include "jdf/JDFParser.h"

#include <exception>

namespace
{
const wchar_t* const INSIDE_INIT = L"inside CJobAuditor::Init";
const wchar_t* const INSIDE_WRITE = L"inside CJobAuditor::WriteJDFAuditInfo";
} // namespace

CJobAuditor::CJobAuditor(IJDFTicketAccessController* ticketAccessController)
    : mLoggerP(Logger::Initialise()), mTicketAcsessControllerP(ticketAccessController)
{
}

CJobAuditor::~CJobAuditor() = default;

bool CJobAuditor::Init(TicketTableRecord& ticket, const JDFTicketHandle* stored, CDeviceJobEventInfo* info)
{
    mTicketRecord = ticket;
    // Members outlive a call, so these two are reset: WriteAuditsFor takes a non-null Approval
    // pool as the sign that this ticket has an Approval node, and one left from the previous
    // ticket would mislead it.
    mApprovalNode = JDF::JDFNode();
    mApprovalAuditPool = JDF::JDFAuditPool();
    if (stored)
    {
        mJDFDoc = stored->first.doc;
    }
    else
    {
        if (mTicketRecord.m_jdf.empty())
        {
            mLoggerP->Log(0, L"%ls %ls", INSIDE_INIT, L"empty jdf string Where to write the audit");
            return false;
        }
        JDF::JDFParser parser;
        if (!parser.StringParse(JDF::WString(mTicketRecord.m_jdf), false, true, false, nullptr, JDF::WString()))
        {
            mLoggerP->Log(0, L"%ls %ls", INSIDE_INIT, L"Failed to parse the passed jdf");
            return false;
        }
        mJDFDoc = parser.GetDocument();
    }
    CJDFUtils utils(mJDFDoc);
    if (utils.FindDPNode(mDPNode) != 0)
    {
        mLoggerP->Log(0, L"%ls %ls", INSIDE_INIT, L"Failed to get the Digital Print Node");
        return false;
    }
    // Creates the pool when the node has none, so Init itself can already change the document.
    mDPAuditPool = mDPNode.GetCreateAuditPool();
    // A job without an Approval node is the usual case: a trace only.
    if (utils.FindApprovalNode(mApprovalNode) != 0)
        mLoggerP->Log(5, L"%ls %ls", INSIDE_INIT, L"Failed to get the Approval Node");
    else
        mApprovalAuditPool = mApprovalNode.GetCreateAuditPool();
    mEventInfoP = info;
    return true;
}

bool CJobAuditor::WithoutRecord(const CDeviceJobEventInfo* info)
{
    if (!info)
        mLoggerP->Log(0, L"%ls %ls", INSIDE_WRITE, L"no event record to write the audit from");
    return !info;
}

// The mutex is not recursive, so the steps must not call a WriteJDFAuditInfo overload of the same
// object. A CHeldTicket local to the steps is destroyed by unwinding before a catch block logs.
template <typename Steps> int CJobAuditor::Guarded(Steps steps)
{
    // One auditor serves the job handlers of every print server.
    std::lock_guard<std::mutex> lock(m_callMutex);
    try
    {
        return steps();
    }
    catch (const JDF::Exception& exception)
    {
        mLoggerP->Log(0, L"%ls %ls", INSIDE_WRITE, exception.getMessage());
    }
    catch (const std::exception& exception)
    {
        mLoggerP->Log(0, L"%ls %ls", INSIDE_WRITE, exception.what());
    }
    catch (...)
    {
        mLoggerP->Log(0, L"%ls %ls", INSIDE_WRITE, L"unknown exception");
    }
    return -1;
}

int CJobAuditor::WriteJDFAuditInfo(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                                   std::optional<int> endStep)
{
    return Guarded([&] { return WriteAudits(ticket, info, reason, endStep); });
}

int CJobAuditor::WriteJDFAuditInfo(TicketTableRecord& ticket, JDFTicketHandle& held, CDeviceJobEventInfo* info,
                                   AUDITFOR reason)
{
    return Guarded([&] {
        if (WithoutRecord(info) || !Init(ticket, &held, info))
            return -1;
        WriteAuditsFor(reason);
        held.second = mJDFDoc.GetRoot(L"", L"");
        return 0;
    });
}

int CJobAuditor::WriteAudits(TicketTableRecord& ticket, CDeviceJobEventInfo* info, AUDITFOR reason,
                             std::optional<int> endStep)
{
    if (WithoutRecord(info))
        return -1;
    // A failure in this block is not final: no handle, a failed Init or a refused save falls
    // through to the second attempt, and this CHeldTicket is destroyed before the next one is
    // made. An exception is not retried; Guarded turns it into -1.
    if (mTicketAcsessControllerP && !ticket.m_jdf.empty())
    {
        // The row's ticket is most often still the one stored: the audits
        // go into it without reading it again, saved only while it is.
        CHeldTicket held(mTicketAcsessControllerP, ticket.m_queueEntryId, ticket.m_jdf);
        if (held.Handle() && Init(ticket, held.Handle(), info) && SaveAudits(held, reason, endStep, ticket))
            return 0;
    }
    // The stored ticket, held from its load to its save: a change another
    // writer stores meanwhile is in it, and none falls between.
    CHeldTicket held(mTicketAcsessControllerP, ticket.m_queueEntryId);
    if (!Init(ticket, held.Handle(), info))
        return -1;
    if (mTicketAcsessControllerP)
        return held.Handle() && SaveAudits(held, reason, endStep, ticket) ? 0 : -1;
    WriteAuditsFor(reason);
    mLoggerP->Log(0, L"%ls %ls", INSIDE_WRITE, L"mTicketAcsessControllerP == NULL, how to save the node?");
    KeepWrittenText(ticket);
    return 0;
}

bool CJobAuditor::SaveAudits(CHeldTicket& held, AUDITFOR reason, std::optional<int> endStep,
                             TicketTableRecord& ticket)
{
    WriteAuditsFor(reason);
    held.Handle()->second = mJDFDoc.GetRoot(L"", L"");
    held.Handle()->first.nEndStepWithSave = endStep;
    // Save fills a local text, so a refused save leaves the row as it was for the next attempt.
    std::wstring stored;
    if (!held.Save(&stored))
        return false;
    ticket.m_jdf = std::move(stored);
    return true;
}

void CJobAuditor::KeepWrittenText(TicketTableRecord& ticket)
{
    JDF::WString text;
    if (mJDFDoc.Write2String(text))
        ticket.m_jdf = std::move(text);
}

void CJobAuditor::WriteAuditsFor(AUDITFOR reason)
{
    // Only AUDITFOR_RESOURCE_AUDITED depends on the pool, which must already hold a ResourceAudit;
    // for other reasons the pool is not searched.
    const bool audited = reason != AUDITFOR_RESOURCE_AUDITED
                         || !mDPAuditPool.GetAudit(0, JDF::JDFAudit::AuditType_ResourceAudit, JDF::mAttribute()).isNull();
    if (!audited)
        return;
    WritePhaseTime(mDPAuditPool);
    if (reason == AUDITFOR_STATUS_CHANGE)
        WriteAuditForMarlu(mDPAuditPool);
    if (!mApprovalAuditPool.isNull())
        WriteApprovalDetails();
    if (reason == AUDITFOR_ACCOUNTING)
    {
        // Comes after WritePhaseTime to close a phase opened in this same call too: with print
        // start 1000 and print end 1600, WritePhaseTime adds a Print phase without End, and this
        // step gives it End 1600 and Status Stopped.
        WriteFinalPhaseTime(mDPAuditPool);
        WriteProcessRun(mDPAuditPool, mDPNode);
    }
}

int CJobAuditor::WriteProcessRun(JDF::JDFAuditPool&, JDF::JDFNode&)
{
    return 0;
}
