#include "GetQueueStatusProcessor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "QueueController.h"
#include "QueueEntryState.h"

namespace
{
constexpr int RESULT_DONE = 0;
constexpr int RESULT_FAILED = 1;
} // namespace

CGetQueueStatusProcessor::CGetQueueStatusProcessor(CQueueController* queueController)
    : m_queueController(queueController)
{
}

int CGetQueueStatusProcessor::Process(JDF::JDFResponse& response, bool)
{
    m_logger->Log(5, L"Inside CGetQueueStatusProcessor::Process");
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    ITicketDataProvider* tickets = access ? access->GetTicketDataProvider() : nullptr;
    const bool wholeConnector = IsConnectorItself(m_deviceID);
    const ITicketDataProvider::QueueEntries entries =
        !tickets ? nullptr : wholeConnector ? tickets->GetRecentQueueEntries() : tickets->GetRecentQueueEntries(m_deviceID);
    const std::optional<std::vector<std::wstring>> deviceIDs =
        wholeConnector ? ReadAllDeviceIds() : std::vector<std::wstring>{m_deviceID};
    if (!entries || !deviceIDs)
    {
        m_logger->Log(1, L"CGetQueueStatusProcessor::Process Failed: the queue entries could not be read");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The queue entries could not be read");
        return RESULT_FAILED;
    }
    try
    {
        JDF::JDFQueue queue = response.AppendQueue();
        queue.SetDeviceID(ConfigStore::GetAgentSenderID());
        queue.SetStatus(m_queueController ? m_queueController->GetQueueStatus(m_deviceID)
                                          : JDF::JDFQueue::Status_Running);
        queue.SetQueueSize(static_cast<int>(entries->size()));
        for (auto id = deviceIDs->rbegin(); id != deviceIDs->rend(); ++id)
            AppendQueueDevice(queue, *id, m_senderID);
        for (const TicketTableRecord& row : *entries)
        {
            JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
            entry.SetQueueEntryID(row.m_queueEntryId);
            entry.SetJobID(row.m_jobId);
            entry.SetJobPartID(row.m_jobPartId);
            SetQueueEntryState(entry, row);
        }
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CGetQueueStatusProcessor::Process");
    }
    return RESULT_DONE;
}
