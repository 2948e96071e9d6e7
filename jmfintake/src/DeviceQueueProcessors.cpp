#include "DeviceQueueProcessors.h"

#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "IJDFTicketController.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "ProcessResults.h"
#include "QueueController.h"
#include "QueueEntryState.h"

#include <mutex>
#include <vector>

CDeviceQueueProcessor::CDeviceQueueProcessor(IJDFTicketController* ticketController,
                                             CQueueController* queueController)
    : m_ticketController(ticketController), m_queueController(queueController)
{
}

int CDeviceQueueProcessor::Process(JDF::JDFResponse& response, bool)
{
    CQueue* queue = m_queueController ? m_queueController->GetQueue(m_deviceID) : nullptr;
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    ITicketDataProvider* tickets = access ? access->GetTicketDataProvider() : nullptr;
    if (!queue || !tickets)
    {
        m_logger->Log(3, L"Queue command refused: no queue for the device %s", m_deviceID);
        AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER, L"No queue for the device " + m_deviceID);
        return RESULT_DONE;
    }

    // Queue commands of other connections wait: whatever order they come
    // in, the entries end as the last one's status says.
    const std::unique_lock<std::shared_mutex> turn(queue->EntriesLock());
    std::list<std::wstring> queueEntryIDs = tickets->GetAllQueueEntryIds(m_deviceID);
    std::vector<std::wstring> changed;
    if (ChangeQueue(*queue))
    {
        for (const std::wstring& id : queueEntryIDs)
        {
            if (ChangeEntry(*tickets, id))
                changed.push_back(id);
        }
        // The connector's own entries, which go to whichever printer is
        // there, are held while every queue is: they follow the last queue
        // held and the first one resumed. The answer names those changed.
        if (m_queueController->OthersHeld(*queue))
        {
            for (const std::wstring& id : tickets->GetAllQueueEntryIds(CONNECTOR_DEVICE_ID))
            {
                if (!ChangeEntry(*tickets, id))
                    continue;
                changed.push_back(id);
                queueEntryIDs.push_back(id);
            }
        }
    }

    JDF::JDFQueue answer = response.AppendQueue();
    answer.SetDeviceID(m_deviceID);
    answer.SetStatus(queue->GetStatus());
    AnswerQueueContent(answer, *tickets, queueEntryIDs);

    for (std::wstring& id : changed)
        HandOver(id);
    return RESULT_DONE;
}

CHoldQueueProcessor::CHoldQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController)
    : CDeviceQueueProcessor(ticketController, queueController)
{
}

bool CHoldQueueProcessor::ChangeQueue(CQueue& queue) const
{
    return queue.ExchangeStatus(JDF::JDFAutoQueue::Status_Held) != JDF::JDFAutoQueue::Status_Held;
}

bool CHoldQueueProcessor::ChangeEntry(ITicketDataProvider& tickets, const std::wstring& queueEntryID) const
{
    // Only while it still waits for the printer: one the printer has, which
    // it would print all the same, is left to it. One waiting for its print
    // server to come back is held too, or the login would send it.
    return tickets.ChangeTicketIf(queueEntryID, [](const TicketTableRecord& now, TicketTableRecord& change) {
        if (CommandState(now) != STATE_WAITING || PrinterHoldsJob(now))
            return false;
        change.m_state = STATE_HELD;
        return true;
    });
}

void CHoldQueueProcessor::AnswerQueueContent(JDF::JDFQueue& queue, ITicketDataProvider& tickets,
                                             const std::list<std::wstring>& queueEntryIDs) const
{
    AppendQueueDevice(queue, m_deviceID, m_senderID);
    for (const std::wstring& id : queueEntryIDs)
    {
        // An entry removed since the list was read is left out.
        TicketTableRecord row;
        if (tickets.GetTicketRecord(id, &row))
            AppendListedEntry(queue, row);
    }
}

void CHoldQueueProcessor::HandOver(std::wstring& queueEntryID) const
{
    m_ticketController->HoldTicket(queueEntryID);
}

CResumeQueueProcessor::CResumeQueueProcessor(IJDFTicketController* ticketController,
                                             CQueueController* queueController)
    : CDeviceQueueProcessor(ticketController, queueController)
{
}

bool CResumeQueueProcessor::ChangeQueue(CQueue& queue) const
{
    return queue.ExchangeStatus(JDF::JDFAutoQueue::Status_Running) == JDF::JDFAutoQueue::Status_Held;
}

bool CResumeQueueProcessor::ChangeEntry(ITicketDataProvider& tickets, const std::wstring& queueEntryID) const
{
    return tickets.RestoreStateFrom(queueEntryID, STATE_HELD);
}

void CResumeQueueProcessor::AnswerQueueContent(JDF::JDFQueue& queue, ITicketDataProvider& tickets,
                                               const std::list<std::wstring>& queueEntryIDs) const
{
    for (const std::wstring& id : queueEntryIDs)
    {
        // An entry removed since the list was read is left out.
        TicketTableRecord row;
        if (!tickets.GetTicketRecord(id, &row))
            continue;
        JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
        entry.SetQueueEntryID(id);
        SetQueueEntryState(entry, row);
    }
}

void CResumeQueueProcessor::HandOver(std::wstring& queueEntryID) const
{
    m_ticketController->ResumeTicket(queueEntryID);
}
