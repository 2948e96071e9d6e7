/*
 * Closes a finished job's ticket and returns it. DoTask gets the row, CloseTicket writes the close
 * under a save handle and stores it, ReturnClosed sends the stored text to the URL the row names,
 * and CloseOnPrinter settles the printer's side. The flags m_bNothingToClose and m_bCloseWaits
 * each suppress the return, and m_bReturnMade tells whether it was made. The order matters: a
 * ticket with a return URL is stored marked as not returned and marked returned only after the
 * send, so a stop in between repeats the return and not the close.
 */
#include "TicketCloseTask.h"

#include "DataAccessProvider.h"
#include "DatabaseFailure.h"
#include "IJDFTicketAccessController.h"
#include "IServerMonitor.h"
#include "JDFUtils.h"
#include "JMFSender.h"
#include "JobAuditor.h"
#include "Logger.h"
#include "ReturnTicketSender.h"
#include "TicketTaskTexts.h"
#include "jdf/JDF.h"

#include <cxxabi.h>

#include <cwctype>
#include <vector>

namespace
{
const char* const JDF_CONTENT_TYPE = "application/vnd.cip4-jdf+xml";

bool EqualIgnoringCase(const std::wstring& one, const std::wstring& other)
{
    if (one.size() != other.size())
        return false;
    for (size_t at = 0; at < one.size(); ++at)
    {
        if (std::towlower(one[at]) != std::towlower(other[at]))
            return false;
    }
    return true;
}

// A decimal number, or false.
bool ParseIndex(const std::wstring& text, int32_t& index)
{
    // Nine digits at most: the largest, 999999999, still fits an int32_t, and stol cannot
    // overflow. The loop below refuses signs and blanks.
    if (text.empty() || text.size() > 9)
        return false;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return false;
    }
    index = static_cast<int32_t>(std::stol(text));
    return true;
}

// The NodeInfo's job location element, under whatever prefix the ticket
// binds the maker's namespace to; null when there is none.
JDF::KElement JobLocationOf(const JDF::KElement& nodeInfo)
{
    return nodeInfo.GetElement(L"ZQL:JobLocation", JDF::ZQL_NAMESPACE_URI);
}

ITicketDataProvider* Tickets()
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider();
}

// The DigitalPrinting node of the document, or a null node.
JDF::JDFNode FindPrintingNode(const JDF::JDFDoc& document)
{
    JDF::JDFNode printing;
    CJDFUtils utils;
    // The helper calls report success as 0. The root is tested first so that InitFromNode is not
    // given a null node.
    if (document.GetJDFRoot().isNull() || utils.InitFromNode(document.GetJDFRoot()) != 0
        || utils.FindDPNode(printing) != 0)
        return JDF::JDFNode();
    return printing;
}

// The link of the node whose rRef is the resource's ID, or a null link.
JDF::JDFResourceLink LinkTo(const JDF::JDFNode& node, const JDF::JDFResource& resource)
{
    const JDF::JDFResourceLinkPool pool = node.GetResourceLinkPool();
    const JDF::WString id = resource.GetID();
    // A resource without an ID matches no link, whatever the links carry as rRef.
    for (const JDF::KElement& link : pool.GetChildElementVector())
    {
        if (!id.empty() && link.GetAttribute(L"rRef") == id)
            return JDF::JDFResourceLink(link);
    }
    return JDF::JDFResourceLink();
}

// "Employee_N" with the first N no element below the root has as its ID.
JDF::WString FreeEmployeeID(const JDF::KElement& root)
{
    // With Employee_1 and Employee_3 taken this gives Employee_2. The whole document is searched,
    // not just the node's own pool, because an ID has to be unique in its document.
    for (int number = 1;; ++number)
    {
        const std::wstring id = L"Employee_" + std::to_wstring(number);
        if (root.GetChildrenWithAttribute(L"", L"ID", L"", id, false).empty())
            return id;
    }
}
} // namespace

JDF::JDFNode CTicketCloseTask::ReturnedNode(const JDF::JDFDoc& document)
{
    const JDF::JDFNode printing = FindPrintingNode(document);
    return printing.isNull() ? document.GetJDFRoot() : printing;
}

bool CTicketCloseTask::Init(IServerMonitor* serverMonitor, CDeviceJobEventInfo* eventInfo,
                            IJDFTicketAccessController* accessController)
{
    // A whole copy: the record's assignment keeps this one's amounts,
    // location and operator.
    if (eventInfo)
        m_EventInfo.AssignWhole(*eventInfo);
    m_pTicketAccessController = accessController;
    // May be null: CloseOnPrinter then acts as it does for a monitor that gives no machine object.
    m_pServerMonitor = serverMonitor;
    return true;
}

// Builds the table from index to name that WriteLocation searches, out of the NodeInfo found for
// the root. It is cleared first so that choices of a ticket read earlier do not linger.
void CTicketCloseTask::ReadJobLocations(const JDF::JDFNode& root)
{
    m_JobLocations.clear();
    const JDF::KElement nodeInfo = root.isNull() ? JDF::KElement() : FindNodeInfo(root);
    const JDF::KElement location = JobLocationOf(nodeInfo);
    m_bJobLocation = !location.isNull();
    if (!m_bJobLocation)
        return;
    // Index 0 belongs to None before the choices are read, and emplace does not overwrite. A
    // choice whose ID is not a plain number falls to 0 and is dropped, as is a second choice with
    // the same ID: the IDs 1, 2 and x leave the entries 0, 1 and 2.
    m_JobLocations[0] = wxT("None");
    for (const JDF::KElement& choice : location.GetChildElementVector(L"ZQL:JobLocationChoice", JDF::ZQL_NAMESPACE_URI))
    {
        int32_t index = 0;
        if (!ParseIndex(choice.GetAttribute(L"ID"), index))
            index = 0;
        m_JobLocations.emplace(index, wxString(choice.GetText()));
    }
}

JDF::KElement CTicketCloseTask::FindNodeInfo(const JDF::JDFNode& node)
{
    const JDF::JDFResource own = node.GetMatchingResource(L"NodeInfo", JDF::JDFNode::ProcessUsage_Any);
    if (!own.isNull())
        return own;
    const JDF::KElement parent = node.GetParentNode();
    const JDF::KElement parentInfo = parent.isNull() ? JDF::KElement() : parent.GetElement(L"NodeInfo");
    if (!parentInfo.isNull())
        return parentInfo;
    const JDF::JDFNode root = node.GetOwnerDocument().GetJDFRoot();
    // For the root itself the lookup at the top has already been made, so there is nowhere else to
    // look.
    if (root.isNull() || root == node)
        return JDF::KElement();
    return root.GetMatchingResource(L"NodeInfo", JDF::JDFNode::ProcessUsage_Any);
}

void CTicketCloseTask::DoTask(ITaskRunningThread*)
{
    m_pLogger->Log(5, L"Inside CTicketCloseTask::DoTask QueueEntryID = %s", m_QId);
    try
    {
        // Only the contents of m_givenRow are moved out below. The optional still has a value
        // afterwards, and the has_value tests in CloseTicket and CloseHeld rely on that.
        const bool given = m_givenRow.has_value();
        TicketTableRecord row;
        bool read = given;
        if (given)
            row = std::move(*m_givenRow);
        else
            read = Tickets()->GetTicketRecord(m_QId, &row);
        JDF::JDFDoc closed;
        // Tried even when the row could not be read: its ticket text is then empty and CloseTicket
        // works on the ticket that the save handle brings.
        const bool closedNow = CloseTicket(row, closed);
        // Returned unclosed, the entry would miss its close for good.
        m_bCloseWaits = !closedNow && !m_bNothingToClose && DatabaseFailure::LastOnePasses();
        if (m_bCloseWaits)
            m_pLogger->Log(1, L"CTicketCloseTask: the closed ticket of queue entry %s was refused by the job database "
                              L"for now, it is not returned and the entry is closed again",
                           m_QId);
        else if (!closedNow && !m_bNothingToClose)
        {
            // What is stored goes back, with the row as it is now.
            if (given)
            {
                // Starts from an empty record so that nothing of the earlier row is mixed with the
                // one read now.
                row = TicketTableRecord();
                read = Tickets()->GetTicketRecord(m_QId, &row);
                // Tested again because another close may have made the return since CloseTicket
                // looked.
                m_bNothingToClose = read && !TicketTask::FinishedAndDue(row.m_state, row.m_jdfSendStatus);
            }
            else if (!Tickets()->GetJDF(m_QId, row.m_jdf))
            {
                m_pLogger->Log(0, L"%s", L"TicketClose::DoTask()->Failed while updating JDF inside ticketRecord");
            }
        }
        // A row that could not be read names no URL, yet the entry may have
        // one: nothing is sent and nothing counts as made.
        if (m_bNothingToClose)
            m_pLogger->Log(3, L"CTicketCloseTask: queue entry %s is no longer finished with its return due (another "
                              L"close made it): nothing is closed or returned",
                           m_QId);
        else if (read && !m_bCloseWaits)
            ReturnClosed(row, closedNow ? &closed : nullptr);
        else if (!read)
            m_pLogger->Log(1, L"CTicketCloseTask: the row of queue entry %s could not be read, its return is not made",
                           m_QId);
        // Runs whatever became of the return, also when the close waits or nothing was to close.
        CloseOnPrinter(row);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const JDF::Throwable&)
    {
        m_pLogger->Log(5, L"%s", L"JDF Exception Catch-> CTicketCloseTask::DoTask");
    }
    catch (...)
    {
        // An exception thrown before ReturnJDF has its result leaves m_bReturnMade false, so the
        // caller sees a return that was not made.
        m_pLogger->Log(5, L"%s", L"Blanket Exception Catch-> CTicketCloseTask::DoTask");
    }
}

// Makes up to two attempts. The first works on the text the row holds; if that cannot be held or
// saved, the second starts from the ticket as it is stored now, with or without a look at whether
// the return is still due.
bool CTicketCloseTask::CloseTicket(TicketTableRecord& row, JDF::JDFDoc& closed)
{
    // The block bounds the life of its CHeldTicket, which is destroyed before another one is made
    // for the same entry below.
    if (!row.m_jdf.empty())
    {
        // The row was read just before: its ticket is most often still the
        // one stored, closed without reading it again and saved only while
        // it is.
        CHeldTicket held(m_pTicketAccessController, m_QId, row.m_jdf);
        if (held.Handle() && CloseHeld(held, row, closed))
            return true;
    }
    // A given row must not reach the plain close below, which does not ask whether the entry's
    // return is still due.
    if (m_givenRow.has_value())
        return CloseRowAsItIsNow(row, closed);
    // Read once, changed and stored once under one save handle: another
    // writer's change is either in the document read or waits for this
    // save.
    CHeldTicket held(m_pTicketAccessController, m_QId);
    if (!held.Handle())
    {
        m_pLogger->Log(5, L"CTicketCloseTask::UpdateJDF->No save handle for QueueEntryID = %s", m_QId);
        return false;
    }
    return CloseHeld(held, row, closed);
}

bool CTicketCloseTask::CloseRowAsItIsNow(TicketTableRecord& row, JDF::JDFDoc& closed)
{
    TicketTableRecord now;
    // A failed read leaves the caller's row and m_bNothingToClose as they were, so DoTask treats
    // this as a close that failed and not as one that was not needed.
    if (!Tickets()->GetTicketRecord(m_QId, &now))
        return false;
    // Handed over before the test, so that DoTask goes on with the current row even when nothing
    // is closed.
    row = std::move(now);
    m_bNothingToClose = !TicketTask::FinishedAndDue(row.m_state, row.m_jdfSendStatus);
    if (m_bNothingToClose)
        return false;
    // Held on the text just read. If the ticket changes once more before the save, this attempt
    // fails too and no further one is made.
    CHeldTicket held(m_pTicketAccessController, m_QId, row.m_jdf);
    return held.Handle() && CloseHeld(held, row, closed);
}

// Does the whole close on one held ticket: the subclass's preparation, the amounts, the audits,
// the marks for the save and the save itself. The row and closed are changed only after the save
// succeeded, so a failed attempt leaves the caller free to try again.
bool CTicketCloseTask::CloseHeld(CHeldTicket& held, TicketTableRecord& row, JDF::JDFDoc& closed)
{
    const JDF::JDFDoc document = held.Handle()->first.doc;
    PrepareTicket(document, row);
    // What this write throws is logged and does not stop the close: the audits and the save still
    // follow.
    GuardedWrite([&] { WriteClose(document, m_EventInfo); });
    CJobAuditor(m_pTicketAccessController).WriteJDFAuditInfo(row, *held.Handle(), &m_EventInfo, AUDITFOR_ACCOUNTING);
    // The handle saves the node it holds, so the document's root is put there and the whole ticket
    // is stored.
    held.Handle()->second = document.GetJDFRoot();
    // Stored with the closed ticket: a connector that stops before the
    // return is made retries it with this JDF at its next start instead of
    // closing the ticket once more.
    if (HasReturnURL(row))
        held.Handle()->first.nSendStatusWithSave = TicketTask::Send_ReturnFailed;
    // A condition for the save: it holds only while the entry's stored mark is one of these. If
    // another close has set the mark to Send_Returned meanwhile, the save fails and CloseTicket
    // turns to CloseRowAsItIsNow.
    if (m_givenRow.has_value())
    {
        for (int mark = TicketTask::Send_ToBeReturned; mark <= TicketTask::Send_ToPrinter; ++mark)
            held.Handle()->first.marksAllowed.push_back(mark);
    }
    std::wstring stored;
    if (!held.Save(&stored))
    {
        m_pLogger->Log(5, L"CTicketCloseTask::UpdateJDF->Failed in m_pTicketAccessController->SaveNode QueueEntryID = %s",
                       m_QId);
        return false;
    }
    // The return sends the row's text and not the document, so the row has to carry exactly what
    // was stored.
    row.m_jdf = std::move(stored);
    closed = document;
    return true;
}

// An override may run more than once in one close, once for each handle tried, each time on that
// handle's document. What it wrote in a failed attempt was not stored.
void CTicketCloseTask::PrepareTicket(const JDF::JDFDoc&, const TicketTableRecord&)
{
}

void CTicketCloseTask::ReturnClosed(const TicketTableRecord& row, const JDF::JDFDoc* closed)
{
    // A ticket closed now was stored marked as not yet returned.
    const bool marked = closed && HasReturnURL(row);
    // Only success needs a mark here, since a failed send records its own. A row without a URL
    // counts as returned but was not marked, so nothing is written for it.
    if (ReturnJDF(row, closed) && marked)
        MarkReturn(TicketTask::Send_Returned);
}

bool CTicketCloseTask::HasReturnURL(const TicketTableRecord& row)
{
    return !row.m_uploadUrl.empty() || !row.m_jmfReturnUrl.empty();
}

bool CTicketCloseTask::ReturnJDF(const TicketTableRecord& row, const JDF::JDFDoc* document)
{
    // The upload comes first: with both URLs set the JMF return is not used, not even after a
    // failed upload.
    if (!row.m_uploadUrl.empty())
        m_bReturnMade = SendJDFToURL(row);
    else if (!row.m_jmfReturnUrl.empty())
        m_bReturnMade = SendJDFWithJMF(row, document);
    else
        m_bReturnMade = true;
    return m_bReturnMade;
}

void CTicketCloseTask::CloseOnPrinter(const TicketTableRecord& row)
{
    const std::shared_ptr<IMachine> machine = m_pServerMonitor ? m_pServerMonitor->GetMachine() : nullptr;
    std::wstring queueEntryId = row.m_queueEntryId;
    if (!machine)
    {
        // A printed or aborted job keeps its final state.
        int state = TicketTask::State_NotSet;
        Tickets()->GetJDFState(queueEntryId, state);
        if (state != TicketTask::State_Completed && state != TicketTask::State_Aborted)
            Tickets()->SetJDFState(queueEntryId, TicketTask::State_NotSet);
        m_pLogger->Log(0, L"%s %s", L"Inside CTicketCloseTask::DoTask() QueueEntryID = . GetMachine returned NULL",
                       queueEntryId);
        return;
    }
    if (m_EventInfo.nDeleteMachineJob != 0)
    {
        m_pLogger->Log(5, L"%s", L"CTicketCloseTask::DoTask Deleting the machine job");
        machine->DeleteJob(queueEntryId);
    }
    else
    {
        m_pLogger->Log(5, L"%s", L"CTicketCloseTask::DoTask has not deleted the machine job");
    }
}

// Writes the same values as the full close, but adds no audits, sets no return mark and sends
// nothing. The caller must pass an event record that is not null.
void CTicketCloseTask::UpdateJDF(CDeviceJobEventInfo* eventInfo)
{
    CHeldTicket held(m_pTicketAccessController, m_QId);
    if (!held.Handle())
    {
        m_pLogger->Log(5, L"CTicketCloseTask::UpdateJDF->No save handle for QueueEntryID = %s", m_QId);
        return;
    }
    const JDF::JDFDoc document = held.Handle()->first.doc;
    bool written = false;
    GuardedWrite([&] { written = WriteClose(document, *eventInfo); });
    held.Handle()->second = document.GetJDFRoot();
    // Stored only when WriteClose reached its end. A ticket without a printing node, or one whose
    // writing threw halfway, is not saved, whereas CloseHeld saves in both cases.
    if (written && !held.Save())
        m_pLogger->Log(5, L"CTicketCloseTask::UpdateJDF->Failed in m_pTicketAccessController->SaveNode QueueEntryID = %s",
                       m_QId);
}

bool CTicketCloseTask::WriteClose(const JDF::JDFDoc& document, const CDeviceJobEventInfo& info)
{
    m_pLogger->Log(5, L"%s", L"Inside-> CTicketCloseTask::UpdateJDF");
    m_pLogger->Log(5, L"Inside-> CTicketCloseTask::UpdateJDF devJobLogInfoP->nGoodAmount = %d", info.nGoodAmount);
    m_pLogger->Log(5, L"Inside-> CTicketCloseTask::UpdateJDF devJobLogInfoP->nWasteAmount = %d", info.nWasteAmount);
    m_pLogger->Log(5, L"Inside-> CTicketCloseTask::UpdateJDF Location is = %s", info.strLocation);
    // Has to come before WriteLocation, which relies on the flag and the table set here, and is
    // read anew because each attempt may work on another document.
    ReadJobLocations(document.GetJDFRoot());
    JDF::JDFNode node = FindPrintingNode(document);
    if (node.isNull())
    {
        m_pLogger->Log(5, L"CTicketCloseTask::UpdateJDF->Failed to find DPNode QueueEntryID = %s", m_QId);
        return false;
    }
    WriteAmounts(node, info);
    WriteLocation(node, info);
    WriteOperator(node, info);
    return true;
}

// Returns normally after a failed write as well, so a caller that needs the outcome has to carry
// it out of the lambda, as UpdateJDF does with written. Only the unwinding of a cancelled thread
// passes through.
template <typename Write> void CTicketCloseTask::GuardedWrite(Write write)
{
    try
    {
        write();
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const JDF::Throwable& error)
    {
        m_pLogger->Log(5, L"Failed in CTicketCloseTask::UpdateJDF with error %s %d %s", error.getMessage(), 0,
                       std::wstring());
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Blanket catch::Failed in CTicketCloseTask::UpdateJDF");
    }
}

// Finds or makes the output Component, its link and the link's AmountPool, then enters the counts
// by the Condition of each part. With a pool that holds only a Good entry and counts of 100 good
// and 5 waste, the Good entry is set to 100 and a Waste entry with 5 is appended.
void CTicketCloseTask::WriteAmounts(JDF::JDFNode& node, const CDeviceJobEventInfo& info)
{
    JDF::JDFComponent component(node.GetMatchingResource(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput));
    if (component.isNull())
    {
        component = JDF::JDFComponent(node.AppendMatchingResource(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput));
        component.SetComponentType(JDF::JDFComponent::ComponentType_FinalProduct);
        component.SetResStatus(JDF::JDFResource::Status_Unavailable);
    }
    JDF::JDFResourceLink link = LinkTo(node, component);
    // A total on the link itself is dropped, as the amounts are kept by condition in the pool
    // below.
    if (link.isNull())
        link = node.GetCreateResourceLinkPool().AppendResource(component, false, true);
    else if (link.HasAttribute(L"ActualAmount"))
        link.RemoveAttribute(L"ActualAmount");

    bool goodSeen = false;
    bool wasteSeen = false;
    JDF::JDFAmountPool pool = link.GetAmountPool();
    if (pool.isNull())
        pool = link.AppendAmountPool();
    for (JDF::JDFPartAmount& amount : pool.GetPartAmountVector())
    {
        const JDF::KElement part = amount.GetElement(L"Part");
        if (part.isNull())
            continue;
        const std::wstring condition = part.GetAttribute(L"Condition");
        if (EqualIgnoringCase(condition, L"Good"))
        {
            // Only the first Good entry takes the count. Filling a second one as well would enter
            // the same 100 sheets twice.
            if (!goodSeen)
                amount.SetActualAmount(info.nGoodAmount);
            goodSeen = true;
        }
        else if (EqualIgnoringCase(condition, L"Waste"))
        {
            if (!wasteSeen)
            {
                // No waste is expressed by a missing attribute, while a good amount of 0 is
                // written as 0 into an entry that exists.
                if (info.nWasteAmount != 0)
                    amount.SetActualAmount(info.nWasteAmount);
                else
                    amount.RemoveAttribute(L"ActualAmount");
            }
            wasteSeen = true;
        }
    }
    // An entry is added only for a count other than 0, so a job with 0 good and 0 waste gets no
    // new entries.
    if (!goodSeen && info.nGoodAmount != 0)
    {
        m_pLogger->Log(5, L"%s", L"Inside-> CTicketCloseTask::UpdateJDF Setting good amount");
        pool.AppendPartAmount({{L"Condition", L"Good"}}).SetActualAmount(info.nGoodAmount);
    }
    if (!wasteSeen && info.nWasteAmount != 0)
    {
        m_pLogger->Log(5, L"%s", L"Inside-> CTicketCloseTask::UpdateJDF Setting waste amount");
        pool.AppendPartAmount({{L"Condition", L"Waste"}}).SetActualAmount(info.nWasteAmount);
    }
    // The product counts as available once the good amount is above 0. With 0 good and 5 waste it
    // is set to Unavailable.
    JDF::JDFResource target = link.GetTarget();
    if (!target.isNull())
        target.SetResStatus(info.nGoodAmount > 0 ? JDF::JDFResource::Status_Available
                                                 : JDF::JDFResource::Status_Unavailable);
}

void CTicketCloseTask::WriteLocation(JDF::JDFNode& node, const CDeviceJobEventInfo& info)
{
    if (!m_bJobLocation)
        return;
    // The choices were read starting from the root, but the search here starts from the printing
    // node, which may have a NodeInfo of its own. The chosen index goes into the element found
    // here.
    const JDF::KElement nodeInfo = FindNodeInfo(node);
    JDF::KElement location = JobLocationOf(nodeInfo);
    if (location.isNull())
    {
        m_bJobLocation = false;
        return;
    }
    // A location that matches no name stays at 0, the index of None. The map runs in ascending
    // order, so of two choices with the same name the lower index is taken.
    int32_t chosen = 0;
    for (const auto& choice : m_JobLocations)
    {
        if (EqualIgnoringCase(choice.second.ToStdWstring(), info.strLocation))
        {
            chosen = choice.first;
            break;
        }
    }
    m_pLogger->Log(5, L"Inside-> CTicketCloseTask::UpdateJDF Selected Index = %d", chosen);
    location.SetAttribute(L"Chosen", chosen);
}

// Each call appends a new Employee and its link; an Employee already in the ticket is left as it
// is.
void CTicketCloseTask::WriteOperator(JDF::JDFNode& node, const CDeviceJobEventInfo& info)
{
    JDF::JDFResource employee(node.GetCreateElement(L"ResourcePool").AppendElement(L"Employee"));
    // Set before the link is appended below, because a link refers to its resource by this ID.
    employee.SetAttribute(L"ID", FreeEmployeeID(node.GetOwnerDocument().GetRoot()));
    employee.SetClass(JDF::JDFResource::Class_Implementation);
    employee.SetResStatus(JDF::JDFResource::Status_Available);
    node.GetCreateResourceLinkPool().AppendResource(employee, true, true);
    // Written even when it is empty, unlike the attributes that follow.
    employee.SetAttribute(L"PersonalID", JDF::WString(info.strPersonalID));
    // Roles is a list of names: none is no attribute.
    if (!info.strRoles.empty())
        employee.SetAttribute(L"Roles", JDF::WString(info.strRoles));
    if (!info.strShift.empty())
        employee.SetAttribute(L"Shift", JDF::WString(info.strShift));
    if (!info.strCostCenterID.empty())
        employee.SetAttribute(L"CostCenterID", JDF::WString(info.strCostCenterID));
    if (!info.strFamilyName.empty())
        employee.GetCreateElement(L"Person").SetAttribute(L"FamilyName", JDF::WString(info.strFamilyName));
}

bool CTicketCloseTask::SendJDFToURL(const TicketTableRecord& row)
{
    m_pLogger->Log(5, L"Inside  CTicketCloseTask::SendJDFToURL QueueEntryID = %s", m_QId);
    try
    {
        m_pLogger->Log(5, L"CTicketCloseTask::SendJDFToURL->All set to SendReturnJDF for QueueEntry = %s", m_QId);
        CJMFSender sender(row.m_holdDeviceId, row.m_senderId, row.m_uploadUrl);
        if (sender.Send(row.m_jdf, JDF_CONTENT_TYPE))
            return true;
        m_pLogger->Log(0, L" CTicketCloseTask::SendJDFToURL->Failed to upload the JDF. QueueEntryID = %s", m_QId);
    }
    catch (const JDF::Throwable&)
    {
        m_pLogger->Log(5, L" CTicketCloseTask::SendJDFToURL->Exception caught while uploading the JDF. QueueEntryID = %s",
                       m_QId);
    }
    // Reached after a refused send and after a JDF exception alike. Other exceptions pass on to
    // the caller without this mark.
    RecordFailedReturn();
    return false;
}

bool CTicketCloseTask::SendJDFWithJMF(const TicketTableRecord& row, const JDF::JDFDoc* document)
{
    m_pLogger->Log(5, L"Inside CTicketCloseTask::SendJDFWithJMF QueueEntryID = %s", m_QId);
    try
    {
        // Lives outside the branch because document may point to it until the send is done.
        JDF::JDFDoc parsed;
        // A ticket closed just now comes with its document, so only one returned without a close
        // is parsed. If parsing fails the text is sent all the same, with both lists empty.
        if (!document)
        {
            JDF::JDFParser parser;
            if (parser.StringParse(JDF::WString(row.m_jdf)))
            {
                parsed = parser.GetDocument();
                document = &parsed;
            }
            else
            {
                m_pLogger->Log(5, L"CTicketCloseTask::SendJDFWithJMF->Failed in parsing the JDF string QueueEntryID = %s",
                               m_QId);
            }
        }
        // At most one of the two lists gets an ID, that of the returned node. With a status other
        // than Completed or Aborted both stay empty.
        std::vector<std::wstring> completed;
        std::vector<std::wstring> aborted;
        const JDF::JDFNode returned = document ? ReturnedNode(*document) : JDF::JDFNode();
        if (!returned.isNull() && returned.GetStatus() == JDF::JDFElement::Status_Completed)
            completed.push_back(returned.GetID());
        else if (!returned.isNull() && returned.GetStatus() == JDF::JDFElement::Status_Aborted)
            aborted.push_back(returned.GetID());
        CReturnTicketSender sender(row.m_holdDeviceId, row.m_senderId, row.m_jmfReturnUrl);
        m_pLogger->Log(5, L"CTicketCloseTask::SendJDFWithJMF->All set to SendReturnJDF for QueueEntry = %s", m_QId);
        if (sender.SendReturnJDF(row.m_jdf, completed, aborted, m_QId))
            return true;
        m_pLogger->Log(0, L"CTicketCloseTask::SendJDFWithJMF->Failed to return the JDF. QueueEntryID = %s", m_QId);
    }
    catch (const JDF::Throwable&)
    {
    }
    RecordFailedReturn();
    return false;
}

void CTicketCloseTask::RecordFailedReturn()
{
    // For a ticket closed just now this repeats the mark it was stored with; for one returned
    // without a close it is what records the failure.
    MarkReturn(TicketTask::Send_ReturnFailed);
}

bool CTicketCloseTask::MarkReturn(TicketTask::EJDFSendStatus mark)
{
    std::wstring queueEntryId = m_QId;
    return Tickets()->Update_JDFSendStatus(queueEntryId, mark);
}
