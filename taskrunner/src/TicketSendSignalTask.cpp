/*
 * Tells the subscribers of a job about its present state. DoTask reads the ticket row and the
 * matching subscriptions, then Answer builds one JMF signal per subscription from the stored
 * query, the row and the status of the job's device. The finished text goes to the sender if there
 * is one, otherwise into the subscription's record. A database read failure sets the task to
 * failed, whereas a missing row just ends it.
 */
#include "TicketSendSignalTask.h"

#include "ConfigStore.h"
#include "ConnectorDevice.h"
#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"
#include "Logger.h"
#include "PrinterJobStatus.h"
#include "TicketTaskTexts.h"
#include "jdf/JDF.h"

#include <cxxabi.h>

#include <vector>

namespace
{
// The status of the job's device; Unknown when its row cannot be read.
JDF::JDFDeviceInfo::EnumDeviceStatus DeviceStatusOf(const std::wstring& deviceId)
{
    DeviceTableRecord device;
    const bool read = CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->GetDeviceRecord(deviceId, &device);
    // The stored number is converted before the read result is looked at, but it is used only if
    // the read succeeded and the number maps to a known status.
    const auto known = JDF::EnumFromNumber(device.m_status, JDF::JDFDeviceInfo::DeviceStatus_Stopped);
    return read && known ? *known : JDF::JDFDeviceInfo::DeviceStatus_Unknown;
}
} // namespace

void CTicketSendSignalTask::DoTask(ITaskRunningThread*)
{
    m_pLogger->Log(5, L"%s", L"Inside CTicketSendSignalTask::DoTask");
    CDataAccessProvider* data = CDataAccessProvider::GetInstance();
    TicketTableRecord row;
    const ERowRead read = data->GetTicketDataProvider()->ReadTicketRecord(m_QId, &row);
    // Without the entry's row the lookups below would have no keys and
    // reach every subscriber of every job.
    if (read == ERowRead::Missing || (read == ERowRead::Read && row.m_queueEntryId.empty()))
    {
        m_pLogger->Log(3, L"CTicketSendSignalTask: queue entry %s has no row, nothing is signalled", m_QId);
        return;
    }
    // Another sender's global subscription is no business of this job's.
    std::vector<StatusSubTableRecord> subscriptions;
    // The order matters: after a failed read the row holds no usable keys, and the short circuit
    // keeps it from being used for the subscription lookup.
    if (read == ERowRead::Failed
        || !data->GetStatusSubDataProvider()->GetJobSignalRecords(CONNECTOR_DEVICE_ID, GLOBAL_SUBSCRIPTION_ID, row,
                                                                  subscriptions))
    {
        m_pLogger->Log(1, L"CTicketSendSignalTask: queue entry %s could not be read, it is signalled once the job "
                          L"database answers",
                       m_QId);
        SetStatus(Status_Failed);
        return;
    }
    if (subscriptions.empty())
        m_pLogger->Log(5, L"%s", L"Job is not subscribed for Signals");
    // Goes through the records from last to first; an empty list simply skips the loop.
    for (auto subscription = subscriptions.rbegin(); subscription != subscriptions.rend(); ++subscription)
    {
        try
        {
            // Each subscription has its own try block, so one whose signal cannot be built or sent
            // does not keep the rest from theirs.
            Answer(*subscription, row);
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
        }
    }
    m_pLogger->Log(5, L"%s", L"Exiting CTicketSendSignalTask::DoTask");
}

void CTicketSendSignalTask::Answer(const StatusSubTableRecord& subscription, const TicketTableRecord& row)
{
    // The subscription record holds the subscriber's query as XML text. If it does not parse or
    // has no root, this subscription gets no signal and the loop moves on.
    JDF::JDFParser parser;
    if (!parser.StringParse(JDF::WString(subscription.m_subscription)))
        return;
    const JDF::KElement stored = parser.GetDocument().GetRoot();
    if (stored.isNull())
        return;
    JDF::JDFDoc document(JDF::JDFDoc::DocType_JMF);
    JDF::JDFJMF jmf = document.GetJMFRoot();
    jmf.init();
    jmf.SetSenderID(ConfigStore::GetAgentSenderID());
    // The signal takes its type from the stored query and carries that query along, so the
    // subscriber can match it to what was asked.
    const JDF::JDFMessage query(stored);
    JDF::JDFSignal signal = jmf.AppendSignal(query.GetEnumType());
    signal.SetQuery(query);
    JDF::JDFDeviceInfo deviceInfo(signal.AppendElement(L"DeviceInfo"));
    deviceInfo.SetDeviceStatus(DeviceStatusOf(row.m_holdDeviceId));
    JDF::JDFJobPhase phase = JDF::AppendJobPhase(deviceInfo);
    phase.init();
    // Empty ids are left out altogether instead of being written as empty attributes; the same
    // holds for the two ids that follow.
    if (!row.m_jobId.empty())
        phase.SetJobID(row.m_jobId);
    if (!row.m_queueEntryId.empty())
        phase.SetQueueEntryID(row.m_queueEntryId);
    if (!row.m_jobPartId.empty())
        phase.SetJobPartID(row.m_jobPartId);
    // The row's status number is first translated by JobPhaseStatus, which is also told whether
    // the ticket was aborted. If the outcome matches no enum value, the phase goes out without a
    // status but still with its details text.
    if (const auto status =
            JDF::EnumFromNumber(PrinterJobStatus::JobPhaseStatus(row.m_status, row.m_state == TicketTask::State_Aborted),
                                JDF::JDFElement::Status_Pool))
        phase.SetStatus(*status);
    phase.SetStatusDetails(row.m_statusMessage);

    // Works on a copy because the record passed in is const, while the sender receives a pointer
    // to a record that includes the new signal text.
    StatusSubTableRecord signalled = subscription;
    signalled.m_lastSignal = document.Write2String();
    if (m_pSender)
        m_pSender->SendStatusSignal(&signalled);
    else
        CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->UpdateLastStatusSignal(signalled.m_id,
                                                                                             signalled.m_lastSignal);
}
