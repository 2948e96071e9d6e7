/*
 * Sends made signals and finished tickets from a queue, so that callers do not wait for the
 * network. Each send call wraps a copy of its row in a CSenderData and queues it as a raw pointer;
 * ProcessTask takes it back and either posts the signal and records the outcome, or returns the
 * ticket. The queue owns an item until ProcessTask takes it, and the destructor deletes those
 * still waiting.
 */
#include "StatusSignalSenderThread.h"

#include "DataAccessProvider.h"
#include "GuardedCall.h"
#include "Logger.h"
#include "ReturnTicketSender.h"
#include "StatusSignalSender.h"

#include <vector>

namespace
{
const int PRINTER_JOB_PRINTED = 11;
}

// Copies the row, as the caller's may change or go away before the item is processed. Just one of
// the two pointers is set, and m_bReturnQueueEntry tells which; ProcessTask dereferences it
// without a check, so they must agree.
CSenderData::CSenderData(StatusSubTableRecord& subscription)
    : m_bReturnQueueEntry(false), m_pSubscription(std::make_unique<StatusSubTableRecord>(subscription))
{
}

CSenderData::CSenderData(TicketTableRecord& ticket)
    : m_bReturnQueueEntry(true), m_pTicket(std::make_unique<TicketTableRecord>(ticket))
{
}

CStatusSignalSenderThread::~CStatusSignalSenderThread()
{
    // Items are queued as void*, so they have to be cast back to their own type for their
    // destructor to run.
    for (void* task : TakeQueuedTasks())
        delete static_cast<CSenderData*>(task);
}

bool CStatusSignalSenderThread::StartUp()
{
    if (!CQueuedTaskThread::Init() || !CQueuedTaskThread::Startup())
        m_logger->Log(0, L"CStatusSignalSenderThread::StartUp(): the sender thread could not be created or run");
    return true;
}

bool CStatusSignalSenderThread::Shutdown()
{
    m_logger->Log(5, L"Inside CStatusSignal Sender Thread::Shutdown()");
    CQueuedTaskThread::Shutdown();
    m_logger->Log(5, L"Exiting CStatusSignal Sender Thread::Shutdown()");
    return true;
}

int CStatusSignalSenderThread::SendStatusSignal(StatusSubTableRecord* subscription)
{
    if (!subscription)
        return -1;
    AddTask(new CSenderData(*subscription));
    return 0;
}

int CStatusSignalSenderThread::SendReturnQueueEntry(TicketTableRecord* ticket)
{
    if (!ticket)
        return -1;
    AddTask(new CSenderData(*ticket));
    return 0;
}

bool CStatusSignalSenderThread::ProcessTask(void* task)
{
    // Takes ownership before anything else, so the item is freed on every way out.
    const std::unique_ptr<CSenderData> item(static_cast<CSenderData*>(task));
    if (!item)
        return true;
    GuardedCall(m_logger, L"Exception caught in CStatusSignalSenderThread::ProcessTask(), the item is dropped", [&] {
        if (item->m_bReturnQueueEntry)
            ReturnTicket(*item->m_pTicket);
        else
            PostSignal(*item->m_pSubscription);
    });
    return true;
}

void CStatusSignalSenderThread::PostSignal(StatusSubTableRecord& subscription)
{
    // Without a URL nothing is sent, and no send status is recorded either.
    if (subscription.m_url.empty())
        return;
    CStatusSignalSender sender(subscription.m_deviceId, subscription.m_senderId, subscription.m_url);
    IStatusSubDataProvider* subscriptions = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    if (!sender.Send(subscription.m_lastSignal))
    {
        subscriptions->UpdateLastSigSendStatus(subscription.m_id, false);
        return;
    }
    std::wstring answer;
    sender.GetResponse(answer);
    // An empty answer leaves the response stored earlier in place; the send still counts as
    // successful.
    if (!answer.empty())
    {
        subscription.m_response = answer;
        subscriptions->UpdateResponse(subscription.m_id, answer);
    }
    subscriptions->UpdateLastSigSendStatus(subscription.m_id, true);
}

void CStatusSignalSenderThread::ReturnTicket(const TicketTableRecord& ticket)
{
    CJobSenderData recipient;
    // A ticket whose return URL has no sender record is not returned.
    if (!CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->GetRecord(ticket.m_jmfReturnUrl, recipient))
        return;
    // The job id goes into exactly one list: status 11 puts it in completed, any other status in
    // aborted.
    std::vector<std::wstring> completed;
    std::vector<std::wstring> aborted;
    (ticket.m_status == PRINTER_JOB_PRINTED ? completed : aborted).push_back(ticket.m_jobId);
    CReturnTicketSender sender(ticket.m_holdDeviceId, ticket.m_senderId, ticket.m_jmfReturnUrl);
    sender.SendReturnJDF(ticket.m_jdf, completed, aborted, ticket.m_queueEntryId);
}
