// What the printer reports about the finished work, written into the
// DigitalPrinting node on a status change: resolution, colour mode, media
// and ink ResourceAudits, the component's amount, a ProcessRun and the
// parts of a ganged job.

#include "JobAuditor.h"

#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "Logger.h"
#include "NodeDefaults.h"
#include "PrinterJobStatus.h"
#include "jdf/JDFResourceKinds.h"
#include "jdf/Namespaces.h"

#include <ctime>

namespace
{
using namespace JDF;

const wchar_t* const QZ_JDF = L"QZ JDF";

// The first child of the name (of the namespace, when given); a null
// element when parent is null.
KElement Child(const KElement& parent, const wchar_t* name, const wchar_t* nsURI = L"")
{
    return parent.GetElement(name, nsURI);
}

// The seconds from start to end; 0 when either is not set or the end comes
// first.
long long PrintSeconds(const MyDate& start, const MyDate& end)
{
    const time_t from = start.GetSecondsSince1970();
    const time_t to = end.GetSecondsSince1970();
    if (from == 0 || to <= 0 || to < from)
        return 0;
    return static_cast<long long>(to - from);
}

void UpdateResolution(JDFNode& node, const CDeviceJobEventInfo& event)
{
    const JDFResourceLink link = node.GetMatchingLink(L"RenderingParams", JDFNode::ProcessUsage_AnyInput, 0);
    JDFObjectResolution resolution = JDFRenderingParams(link.GetTargetOfKind(L"RenderingParams")).GetObjectResolution();
    if (resolution.GetResolution())
        resolution.SetResolution(JDFXYPair(event.dResolutionX, event.dResolutionY));
}

void UpdateColorMode(const JDFNode& node, const CDeviceJobEventInfo& event)
{
    KElement values = Child(Child(Child(node, L"ResourcePool"), L"ZQL:MachineProperties", ZQL_NAMESPACE_URI),
                            L"ZQL:FeaturePoolValues", ZQL_NAMESPACE_URI);
    if (!values.isNull())
        values.SetAttribute(L"ColorMode", event.strColorMode);
}

// The node's first MediaLink; else a new link to the first Media of its
// pool; else a null link.
JDFResourceLink MediaLinkOf(JDFNode& node)
{
    const JDFResourceLink link = Child(node.GetResourceLinkPool(), L"MediaLink");
    if (!link.isNull())
        return link;
    const JDFResource media = Child(Child(node, L"ResourcePool"), L"Media");
    return media.isNull() ? JDFResourceLink() : node.GetCreateResourceLinkPool().AppendResource(media, true, false);
}

// The Media the printer used: the linked one when it carries the printer's
// product id, else one of the pool that does, else a new one.
JDFMedia UsedMedia(JDFNode& node, const JDFMedia& linked, const MediaInkInfo& used)
{
    if (linked.GetProductID() == used.strMediaProductID)
        return linked;
    KElement pool = node.GetCreateElement(L"ResourcePool");
    for (const KElement& known : pool.GetChildrenWithAttribute(L"Media", L"ProductID", {}, used.strMediaProductID, true))
    {
        // An empty product id is looked for as such, not as any.
        if (known.GetAttribute(L"ProductID") == used.strMediaProductID)
            return JDFMedia(known);
    }
    // Its ID comes with the first link to it.
    JDFMedia media(pool.AppendElement(L"Media"));
    media.SetClass(JDFResource::Class_Consumable);
    // The printer has it: a resource needs a status to be valid JDF.
    media.SetResStatus(JDFResource::Status_Available);
    media.SetProductID(used.strMediaProductID);
    media.SetDescriptiveName(used.strMediaName);
    // A media type the printer names neither roll nor sheet gives no unit:
    // JDF has no "Unknown" one.
    if (used.nMediaUnit > JDFMedia::MediaUnit_Unknown && used.nMediaUnit <= JDFMedia::MediaUnit_Sheet)
        media.SetMediaUnit(static_cast<JDFMedia::EnumMediaUnit>(used.nMediaUnit));
    media.SetThickness(used.nMediaThickness);
    media.SetDimension(JDFXYPair(used.nMediaWidth, used.nMediaHeight));
    return media;
}

void WriteMediaAmounts(JDFResourceLink& link, const JDFMedia& media, const MediaInkInfo& used)
{
    JDFAmountPool amounts = link.AppendAmountPool();
    JDFPartAmount good = amounts.AppendPartAmount({{L"Condition", L"Good"}});
    good.SetAttribute(L"ZQL:Area", RealText(used.dPrintedArea - used.dWasteArea));
    JDFPartAmount waste = amounts.AppendPartAmount({{L"Condition", L"Waste"}});
    waste.SetAttribute(L"ZQL:Area", RealText(used.dWasteArea));
    if (media.GetMediaUnit() == JDFMedia::MediaUnit_Sheet)
    {
        good.SetActualAmount(used.dSheetsPrinted);
        waste.SetActualAmount(used.dSheetsWasted);
    }
    else
    {
        good.SetRealAttribute(L"ZQL:Length", used.dPrintedLength - used.dWasteLength);
        waste.SetRealAttribute(L"ZQL:Length", used.dWasteLength);
    }
    link.AddNameSpace(ZQL_PREFIX, ZQL_NAMESPACE_URI);
}

// A ResourceAudit is written only with the link it audits: JDF requires
// one, and a front end that checks the ticket refuses an audit without.
void WriteMediaAudit(JDFNode& node, JDFAuditPool& auditPool, const MediaInkInfo& used)
{
    const JDFMedia linked(MediaLinkOf(node).GetTargetOfKind(L"Media"));
    if (linked.isNull())
        return;
    const JDFMedia media = UsedMedia(node, linked, used);
    JDFResourceLink link = auditPool.AddResourceAudit(QZ_JDF).AddNewLink(media, true);
    if (used.dPrintedArea > 0)
        WriteMediaAmounts(link, media, used);
}

void WriteInkAudit(JDFNode& node, JDFAuditPool& auditPool, const MediaInkInfo& used)
{
    const JDFResourceLink inkLink = Child(node.GetResourceLinkPool(), L"InkLink");
    if (inkLink.isNull())
        return;
    const JDFColorPool colors(Child(Child(node, L"ResourcePool"), L"ColorPool"));
    const JDFResource ink = inkLink.GetTargetOfKind(L"Ink");
    if (ink.isNull())
        return;
    JDFAmountPool amounts = auditPool.AddResourceAudit(QZ_JDF).AddNewLink(ink, true).AppendAmountPool();
    for (int index = 0; index < used.nInkCount && used.pInks; ++index)
    {
        const MediaInkInfo::Ink& inkUsed = used.pInks[index];
        WString separation = colors.GetColorWithName(inkUsed.strName).GetName();
        if (inkUsed.dConsumption == 0)
            continue;
        if (separation.empty())
            separation = inkUsed.strName;
        amounts.AppendPartAmount({{L"Separation", separation}, {L"Condition", L"Good"}})
            .SetActualAmount(inkUsed.dConsumption - inkUsed.dWastage);
        amounts.AppendPartAmount({{L"Separation", separation}, {L"Condition", L"Waste"}})
            .SetActualAmount(inkUsed.dWastage);
    }
}

// The run ended Aborted when the printer stopped, failed, canceled or
// deleted the job; else Completed.
JDFElement::EnumStatus RunEndStatus(const CDeviceJobEventInfo& event)
{
    return PrinterJobStatus::JobPhaseStatus(event.nDeviceJobStatus, false) == PrinterJobStatus::NODE_ABORTED
               ? JDFElement::Status_Aborted
               : JDFElement::Status_Completed;
}

void WriteProcessRunAudit(JDFAuditPool& pool, const CDeviceJobEventInfo& event)
{
    JDFProcessRun run = pool.AddProcessRun(RunEndStatus(event), L"", vmAttribute());
    SetConnectorAgent(run);
    // A time the printer did not give (none when it reported no printing
    // time) is the run's other one, else the time of the audit: never 1970.
    const bool startSet = event.dtPrintStart.GetSecondsSince1970() != 0;
    const bool endSet = event.dtPrintEnd.GetSecondsSince1970() > 0;
    const MyDate start = startSet ? event.dtPrintStart : endSet ? event.dtPrintEnd : MyDate(std::time(nullptr));
    run.SetStart(start);
    run.SetDuration(JDFDuration(PrintSeconds(event.dtPrintStart, event.dtPrintEnd)));
    run.SetEnd(endSet ? event.dtPrintEnd : start);
}
} // namespace

void CJobAuditor::WriteAuditForMarlu(JDF::JDFAuditPool& pool)
{
    mLoggerP->Log(5, L"Inside CJobAuditor::WriteAuditForMarlu()");
    const CDeviceJobEventInfo& event = *mEventInfoP;
    if (event.bGangedJob)
        WriteCustomeGangedInfo(pool);
    UpdateResolution(mDPNode, event);
    UpdateColorMode(mDPNode, event);
    WriteMediaAudit(mDPNode, mDPAuditPool, event.mediaInkInfo);
    JDFResourceLink component = Child(mDPNode.GetResourceLinkPool(), L"ComponentLink");
    if (!component.isNull())
        component.SetActualAmount(event.nTotalAmount);
    WriteInkAudit(mDPNode, mDPAuditPool, event.mediaInkInfo);
    WriteProcessRunAudit(pool, event);
    mLoggerP->Log(5, L"Exiting CJobAuditor::WriteAuditForMarlu()");
}

int CJobAuditor::WriteCustomeGangedInfo(JDF::JDFAuditPool& pool)
{
    mLoggerP->Log(5, L"CJobAuditor::WriteCustomeGangedInfo()");
    const CDeviceGangedJobInfo& ganged = mEventInfoP->gangedJobInfo;
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    KElement params = pool.AppendElement(L"ZQL:GangJobParams");
    params.AddNameSpace(ZQL_PREFIX, ZQL_NAMESPACE_URI);
    params.SetAttribute(L"ZQL:Name", ganged.strName);
    for (const auto& [queueEntryId, fraction] : ganged.mapPartFractions)
    {
        KElement part = params.AppendElement(L"ZQL:GangedPart");
        TicketTableRecord row;
        if (tickets && tickets->GetTicketRecord(queueEntryId, &row))
        {
            part.SetAttribute(L"ZQL:JobID", row.m_jobId);
            part.SetAttribute(L"ZQL:JobPartID", row.m_jobPartId);
        }
        part.SetAttribute(L"ZQL:QueueEntryID", queueEntryId);
        part.SetRealAttribute(L"ZQL:AssignedFraction", fraction);
    }
    KElement remaining = params.AppendElement(L"ZQL:GangedPart");
    remaining.SetAttribute(L"ZQL:QueueEntryID", WString(L"-1"));
    remaining.SetRealAttribute(L"ZQL:AssignedFraction", ganged.dRemainingFraction);
    mLoggerP->Log(5, L"Exiting CJobAuditor::WriteCustomeGangedInfo()");
    return 0;
}

int CJobAuditor::WriteResourceAudit(JDF::JDFPhaseTime& phaseTime, std::list<JDF::JDFResource>& resources)
{
    JDFDevice(phaseTime.AppendElement(L"Device")).SetDeviceID(mTicketRecord.m_holdDeviceId);
    for (JDFResource& resource : resources)
    {
        JDFResourceAudit audit = mDPAuditPool.AddResourceAudit(L"");
        SetConnectorAgent(audit);
        audit.SetContentsModified(true);
        phaseTime.SetDescriptiveName(L"Modified " + resource.GetNodeName() + L" Resource.");
        if (!resource.GetLinks(L"*").empty())
            audit.AddNewLink(resource, true);
        else
            audit.CopyElement(resource);
    }
    return 0;
}
