/*
 * Builds the JMF text of a status signal for one subscription, or fills the response to a status
 * query, from the ticket or device row handed over by Init. MakeStatusSignal parses the
 * subscriber's stored query, appends a signal of the same type and fills it in the device or the
 * job form, depending on which keys the ticket row has. AnswerStatusQuery uses the same two forms
 * on a response it is given. The rows stay in the maker between calls, so one maker can serve many
 * subscriptions in turn, while m_strSignal holds the text of the latest call only. A JDF exception
 * becomes a failure result in both.
 */
#include "StatusSignalMaker.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "Logger.h"
#include "PrinterJobStatus.h"
#include "TicketTaskTexts.h"
#include "TransferUrl.h"
#include "jdf/EnumFromNumber.h"
#include "jdf/JDFDoc.h"
#include "jdf/JDFJMF.h"
#include "jdf/JDFParser.h"
#include "jdf/JMFSignals.h"
#include "jdf/Namespaces.h"

namespace
{
using namespace JDF;

// PhaseStatus turns the printer job's number into a JDF status by value, so numbering that drifted
// apart would send a wrong Status without any error. This stops the build instead if the aborted
// value moves.
static_assert(PrinterJobStatus::NODE_ABORTED == JDFElement::Status_Aborted, "the statuses follow JDF's");

// The JobPhase Status of an entry: Aborted once it or its printer job ended
// so; none while the printer gave none (-1) or one JDF does not know.
std::optional<JDFElement::EnumStatus> PhaseStatus(const TicketTableRecord& ticket)
{
    return EnumFromNumber(
        PrinterJobStatus::JobPhaseStatus(ticket.m_status, ticket.m_state == TicketTask::State_Aborted),
        JDFElement::Status_Pool);
}

// The root of a parsed text; a null element when it does not parse.
KElement ParsedRoot(const std::wstring& text)
{
    // The callers read a null element differently: MakeStatusSignal gives up, MakeDeviceSignal
    // falls back to the brief form by way of StoredDeviceInfo, and EmbedTicket adds nothing yet
    // still succeeds.
    JDFParser parser;
    return parser.StringParse(WString(text), false) ? parser.GetDocument().GetRoot() : KElement();
}

// The operation mode of a device signal: 2 (non-productive) when not set
// (-1); a mode JDF has no name for (0, Unknown) is left out.
void SetOperationMode(JDFDeviceInfo& info, int mode)
{
    if (mode == -1)
        mode = JDFDeviceInfo::DeviceOperationMode_NonProductive;
    const auto known = EnumFromNumber(mode, JDFDeviceInfo::DeviceOperationMode_Maintenance);
    // Leaving the mode out removes nothing: with mode 0, a stored description keeps the operation
    // mode it came with.
    if (known && *known != JDFDeviceInfo::DeviceOperationMode_Unknown)
        info.SetDeviceOperationMode(*known);
}

// The row's status and condition where it has them. A DeviceInfo needs a
// DeviceStatus: Unknown when neither the row nor a stored description has
// one. A condition JDF has no name for (0, Unknown) is left out.
void SetDeviceState(JDFDeviceInfo& info, const DeviceTableRecord& device)
{
    if (const auto status = EnumFromNumber(device.m_status, JDFDeviceInfo::DeviceStatus_Stopped))
        info.SetDeviceStatus(*status);
    // Asks the element, not the row, so a DeviceStatus from the stored description survives when
    // the row has no usable one. Writing Unknown first would overwrite it.
    if (!info.HasAttribute(L"DeviceStatus"))
        info.SetDeviceStatus(JDFDeviceInfo::DeviceStatus_Unknown);
    const auto condition = EnumFromNumber(device.m_condition, JDFDeviceInfo::DeviceCondition_OffLine);
    // When the row has no usable condition, the one already on the element stays; MakeJobSignal
    // relies on this for its default of OK.
    if (condition && *condition != JDFDeviceInfo::DeviceCondition_Unknown)
        info.SetDeviceCondition(*condition);
}

void SetExtraDeviceStatus(JDFDeviceInfo& info, const DeviceTableRecord& device)
{
    if (device.m_extraDeviceStatus.empty())
        return;
    // The attribute below carries a prefix, which has to be bound to its namespace for the XML to
    // be valid to a namespace-aware reader.
    info.AddNameSpace(ZQL_PREFIX, ZQL_NAMESPACE_URI);
    info.SetAttribute(L"ZQL:ExtraDeviceStatus", device.m_extraDeviceStatus);
}

// The device's stored DeviceInfo; a null element when it is no DeviceInfo.
JDFDeviceInfo StoredDeviceInfo(const std::wstring& capabilities)
{
    const KElement root = ParsedRoot(capabilities);
    // The local name leaves out a prefix, so a root written as x:DeviceInfo is accepted too.
    return root.GetLocalName() == L"DeviceInfo" ? JDFDeviceInfo(root) : JDFDeviceInfo();
}

// The ticket's JDF copied into the job phase, when it parses.
bool EmbedTicket(JDFJobPhase& phase, const std::wstring& jdf)
{
    try
    {
        const KElement root = ParsedRoot(jdf);
        if (!root.isNull())
            phase.CopyElement(root);
        return true;
    }
    catch (const JDF::Exception&)
    {
        // False stands for a JDF exception alone and makes MakeJobSignal fail. A text that does
        // not parse gives true, and the signal goes out without the ticket.
        return false;
    }
}
} // namespace

CStatusSignalMaker::CStatusSignalMaker(Logger* logger) : m_pLogger(logger)
{
}

void CStatusSignalMaker::Init(DeviceTableRecord device)
{
    m_DeviceRecord = std::move(device);
}

void CStatusSignalMaker::Init(TicketTableRecord ticket)
{
    // A maker that was given only a device row keeps a default ticket here, and its empty keys are
    // what lead to the device form.
    m_TicketRecord = std::move(ticket);
}

int CStatusSignalMaker::MakeStatusSignal(StatusSubTableRecord* subscription, CDeviceJobEventInfo* info)
{
    if (!subscription)
        return -1;
    m_pLogger->Log(5, L"Inside CStatusSignalMaker::MakeStatusSignal() ");
    CJobSenderData recipient;
    // Only whether a record was found for the URL counts; the recipient's data is not used. An
    // unregistered recipient gets the brief device form and no embedded ticket.
    const bool registered =
        CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->GetRecord(subscription->m_url, recipient);
    m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal() Registerd URL : %s, bool: %d ",
                   TransferUrl::WithoutUserInfo(subscription->m_url), registered ? 1 : 0);
    // The maker is reused from row to row, so the previous subscription's text must not remain
    // when this call returns -1.
    m_strSignal.clear();
    try
    {
        JDFDoc document(JDFDoc::DocType_JMF);
        JDFJMF jmf = document.GetJMFRoot();
        jmf.init();
        jmf.SetSenderID(ConfigStore::GetAgentSenderID());
        const KElement stored = ParsedRoot(subscription->m_subscription);
        if (stored.isNull())
            return -1;
        const JDFMessage query(stored);
        JDFSignal signal = jmf.AppendSignal(query.GetEnumType());
        signal.SetQuery(query);
        // All three ticket keys must be empty and the subscription must name a device. A ticket
        // with just a job id still gets the job form, and so does a subscription without a device
        // id, even for a device row.
        const bool deviceSignal = m_TicketRecord.m_queueEntryId.empty() && m_TicketRecord.m_jobPartId.empty()
                                  && m_TicketRecord.m_jobId.empty() && !subscription->m_deviceId.empty();
        if (deviceSignal)
            MakeDeviceSignal(signal, query, subscription->m_deviceId, registered);
        else if (!MakeJobSignal(signal, query, info, registered))
            return -1;
        // Written last, so the text is set only once the whole signal has been built.
        m_strSignal = document.Write2String();
        m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), Exit");
        return 0;
    }
    catch (const JDF::Exception&)
    {
        // Only JDF exceptions end here as -1; others pass on to the caller, where CBatch::Make
        // runs this call under GuardedCall.
        m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), Exception caught");
        m_strSignal.clear();
        return -1;
    }
}

bool CStatusSignalMaker::AnswerStatusQuery(JDFResponse& response, const JDFMessage& query)
{
    try
    {
        // The queue entry id alone decides here. Passing false for registered means the brief
        // device form or a job form without the ticket's JDF, and the null info leaves out the
        // total amount and percentage.
        if (m_TicketRecord.m_queueEntryId.empty())
            MakeDeviceSignal(response, query, m_DeviceRecord.m_deviceId, false);
        else if (!MakeJobSignal(response, query, nullptr, false))
            return false;
        return true;
    }
    catch (const JDF::Exception&)
    {
        m_pLogger->Log(5, L"CStatusSignalMaker::AnswerStatusQuery(), Exception caught");
        // The response may already hold elements appended before the failure, so a caller should
        // not take it as untouched.
        return false;
    }
}

void CStatusSignalMaker::MakeDeviceSignal(JDFMessage& signal, const JDFMessage& query, const std::wstring& deviceId,
                                          bool registered)
{
    // The content comes from this row; the deviceId argument only appears in the log lines.
    const DeviceTableRecord& device = m_DeviceRecord;
    m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), Creating Device status signal for DeviceID: %s",
                   deviceId);
    // The full form needs three things: a query that does not ask for Brief, a stored description
    // and a registered recipient. Even then the code falls through to the brief form when that
    // description is no DeviceInfo.
    const bool brief = query.GetStatusQuParams(0).GetDeviceDetails() == JDFStatusQuParams::DeviceDetails_Brief
                       || device.m_capabilities.empty() || !registered;
    JDFDeviceInfo stored = brief ? JDFDeviceInfo() : StoredDeviceInfo(device.m_capabilities);
    if (!brief && !stored.isNull())
    {
        m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), Creating Device status signal NOT BRIEF for "
                          L"DeviceID: %s",
                       deviceId);
        m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), DeviceID: %s, DeviceStatus: %d, StatusMsg: %s, "
                          L"ExtraMsg: %s",
                       deviceId, device.m_status, device.m_statusMessage, device.m_extraDeviceStatus);
        // The row's current values are laid over the stored description, and whatever the row does
        // not supply keeps its stored value.
        SetDeviceState(stored, device);
        SetOperationMode(stored, device.m_operationMode);
        // An empty message would wipe the stored StatusDetails. The brief form has none to lose
        // and sets the message as it is.
        if (!device.m_statusMessage.empty())
            stored.SetStatusDetails(device.m_statusMessage);
        SetExtraDeviceStatus(stored, device);
        // The stored element belongs to the document it was parsed from, so it is copied into the
        // signal, and only after the last change, since the copy would not follow later ones.
        signal.CopyElement(stored);
        return;
    }
    // The brief form, also for a stored description that is no DeviceInfo.
    m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), Creating Device status signal BRIEF for DeviceID: %s",
                   deviceId);
    JDFDeviceInfo info(signal.AppendElement(L"DeviceInfo"));
    m_pLogger->Log(5, L"CStatusSignalMaker::MakeStatusSignal(), DeviceID: %s, DeviceStatus: %d, StatusMsg: %s, "
                      L"ExtraMsg: %s",
                   deviceId, device.m_status, device.m_statusMessage, device.m_extraDeviceStatus);
    SetDeviceState(info, device);
    info.SetStatusDetails(device.m_statusMessage);
    SetExtraDeviceStatus(info, device);
    SetOperationMode(info, device.m_operationMode);
    info.AppendDevice().SetDeviceID(device.m_deviceId);
}

bool CStatusSignalMaker::MakeJobSignal(JDFMessage& signal, const JDFMessage& query, CDeviceJobEventInfo* info,
                                       bool registered)
{
    const JDFStatusQuParams params = query.GetStatusQuParams(0);
    const TicketTableRecord& ticket = m_TicketRecord;
    JDFDeviceInfo deviceInfo(signal.AppendElement(L"DeviceInfo"));
    // A default that has to precede SetDeviceState, which replaces it only when the row has a
    // known condition.
    deviceInfo.SetDeviceCondition(JDFDeviceInfo::DeviceCondition_OK);
    deviceInfo.SetDeviceOperationMode(JDFDeviceInfo::DeviceOperationMode_Productive);
    SetDeviceState(deviceInfo, m_DeviceRecord);
    deviceInfo.SetStatusDetails(m_DeviceRecord.m_statusMessage);
    // The ticket's JDF goes out only when the query asks for Full job details and the recipient is
    // registered.
    const bool embedTicket = params.GetJobDetails() == JDFStatusQuParams::JobDetails_Full && registered;

    JDFJobPhase phase = AppendJobPhase(deviceInfo);
    phase.init();
    if (!ticket.m_jobId.empty())
        phase.SetJobID(ticket.m_jobId);
    if (!ticket.m_queueEntryId.empty())
        phase.SetQueueEntryID(ticket.m_queueEntryId);
    if (!ticket.m_jobPartId.empty())
        phase.SetJobPartID(ticket.m_jobPartId);
    if (const auto status = PhaseStatus(ticket))
        phase.SetStatus(*status);
    phase.SetStatusDetails(ticket.m_statusMessage);
    if (info && info->nTotalAmount > 0)
        phase.SetTotalAmount(info->nTotalAmount);
    if (ticket.m_status == PrinterJobStatus::STOPPED_OR_FAILED)
    {
        // Appended to the signal itself, beside the DeviceInfo, not inside the job phase.
        JDFNotification notification = signal.AppendNotification();
        notification.SetClass(JDFNotification::Class_Error);
        notification.AppendComment().SetText(L"QZ operator intervention required");
    }
    if (info)
    {
        // Must come before the check below: a printed job reports 100 whether the last count was
        // 97 or the unknown -1. This writes to the caller's record, which is why CBatch gives each
        // thread its own.
        if (ticket.m_status == PrinterJobStatus::PRINTED)
            info->nPercentComplete = 100;
        // A percentage the printer does not know (below 0) is left out.
        if (info->nPercentComplete >= 0)
            phase.SetPercentCompleted(info->nPercentComplete);
    }
    JDFMISDetails details = phase.AppendMISDetails();
    details.SetCostType(JDFMISDetails::CostType_Chargeable);
    details.SetDeviceOperationMode(JDFDeviceInfo::DeviceOperationMode_Productive);
    details.SetWorkType(JDFMISDetails::WorkType_Original);
    // Failing here drops the whole signal, though the DeviceInfo and job phase are already in the
    // document.
    if (embedTicket && !EmbedTicket(phase, ticket.m_jdf))
        return false;
    if (params.GetDeviceDetails() == JDFStatusQuParams::DeviceDetails_Details)
    {
        JDFDevice device = deviceInfo.AppendDevice();
        if (device.isNull())
            return false;
        // The id is taken from the ticket row, while the name and URL below come from the device
        // row.
        device.SetDeviceID(ticket.m_holdDeviceId);
        device.SetFriendlyName(m_DeviceRecord.m_displayName);
        // A JMFURL must not be empty.
        if (!m_DeviceRecord.m_subscriptionUrl.empty())
            device.SetJMFURL(m_DeviceRecord.m_subscriptionUrl);
    }
    return true;
}
