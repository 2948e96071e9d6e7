#include "SignalDispatcher.h"

#include "DataAccessProvider.h"
#include "GuardedCall.h"
#include "Logger.h"
#include "PostLanes.h"
#include "PrinterJobStatus.h"
#include "ReturnTicketSender.h"
#include "StatusSignalSender.h"
#include "StoppedSubscriptions.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"

#include <algorithm>
#include <system_error>

namespace
{
using Clock = CPostLanes::Clock;

// A destination as the log shows it: without user name and password.
std::string Shown(const std::wstring& url)
{
    return WithoutUrlUserInfo(StringUtils::UTF8FromUni(url));
}
} // namespace

CSignalDispatcher::CSignalDispatcher() : m_logger(Logger::Initialise()), m_pLanes(std::make_unique<CPostLanes>())
{
}

CSignalDispatcher::~CSignalDispatcher()
{
    std::vector<std::thread> posters;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAbandoned = true;
        posters.swap(m_posters);
    }
    m_changed.notify_all();
    for (std::thread& poster : posters)
        poster.join();
}

bool CSignalDispatcher::StartUp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStarted = true;
    for (size_t waiting = std::min(m_pLanes->Waiting(), MAX_POSTERS); waiting > 0; --waiting)
        AddPosterLocked();
    return true;
}

bool CSignalDispatcher::Shutdown()
{
    m_logger->Log(5, L"Inside CSignalDispatcher::Shutdown()");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStarted = true;
        m_bStopping = true;
        m_pLanes->Stop();
        for (size_t waiting = std::min(m_pLanes->Waiting(), MAX_POSTERS); waiting > 0; --waiting)
            AddPosterLocked();
    }
    m_changed.notify_all();
    // Posters made meanwhile, for work queued late, are ended too.
    while (true)
    {
        std::vector<std::thread> posters;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_posters.empty())
            {
                m_bStarted = false;
                break;
            }
            posters.swap(m_posters);
        }
        for (std::thread& poster : posters)
            poster.join();
    }
    m_logger->Log(5, L"Exiting CSignalDispatcher::Shutdown()");
    return true;
}

int CSignalDispatcher::SendStatusSignal(StatusSubTableRecord* subscription)
{
    if (!subscription)
        return -1;
    m_logger->Log(5, L"CSignalDispatcher: a signal of subscription %d to %s is queued", subscription->m_id,
                  Shown(subscription->m_url));
    return Queue(std::make_unique<CSenderData>(*subscription));
}

int CSignalDispatcher::SendReturnQueueEntry(TicketTableRecord* ticket)
{
    if (!ticket)
        return -1;
    return Queue(std::make_unique<CSenderData>(*ticket));
}

int CSignalDispatcher::Queue(std::unique_ptr<CSenderData> item)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto notice = m_pLanes->Add(std::move(item)))
            m_logger->Log(1, L"Signals to %s are dropped, oldest first: %d posts to it failed in a row, it holds the newest only",
                          Shown(notice->m_url), notice->m_nFailures);
        // An idle poster already woken for earlier work is not counted
        // again: items queued back to back each get a poster of their own.
        wake = m_nIdle > 0;
        if (wake)
        {
            --m_nIdle;
            ++m_nWoken;
        }
        else
            AddPosterLocked();
    }
    if (wake)
        m_changed.notify_one();
    return 0;
}

void CSignalDispatcher::AddPosterLocked()
{
    if (!m_bStarted || m_bAbandoned || m_posters.size() >= MAX_POSTERS)
        return;
    try
    {
        m_posters.emplace_back([this] { Post(); });
    }
    catch (const std::system_error&)
    {
        m_logger->Log(0, L"CSignalDispatcher: no thread could be made to post signals; %d posters go on",
                      static_cast<int>(m_posters.size()));
    }
}

void CSignalDispatcher::Post()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bAbandoned)
    {
        CPostLanes::Key key;
        std::unique_ptr<CSenderData> item = m_pLanes->Take(Clock::now(), key);
        if (item)
        {
            lock.unlock();
            if (Withdrawn(*item))
            {
                item.reset();
                lock.lock();
                m_pLanes->Release(key);
                continue;
            }
            const bool posted = Deliver(*item);
            item.reset();
            lock.lock();
            if (const size_t givenUp = m_pLanes->Settle(key, posted, Clock::now()))
                m_logger->Log(1, L"CSignalDispatcher: %d posts to %s given up at shutdown, its last post failed",
                              static_cast<int>(givenUp), Shown(key.second));
            continue;
        }
        if (m_bStopping)
            break;
        ++m_nIdle;
        if (const auto pauseEnd = m_pLanes->NextPauseEnd())
            m_changed.wait_until(lock, *pauseEnd);
        else
            m_changed.wait(lock);
        // Woken by Queue (which counted it out of the idle ones) or not.
        if (m_nWoken > 0)
            --m_nWoken;
        else
            --m_nIdle;
    }
}

bool CSignalDispatcher::Withdrawn(const CSenderData& item)
{
    if (item.m_bReturnQueueEntry)
        return false;
    const StatusSubTableRecord& subscription = *item.m_pSubscription;
    // A row removed with its job still gets the signal made before.
    if (!item.m_bHeldBack && !StoppedSubscriptions::WasStopped(subscription.m_id))
        return false;
    // A subscription that cannot be read is taken as it stood.
    bool ended = false;
    GuardedCall(m_logger, L"Exception caught in CSignalDispatcher while reading a subscription", [&] {
        bool subscribed = true;
        ended = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->IsSubscribed(
                    subscription.m_id, subscription.m_url, subscribed) &&
                !subscribed;
    });
    if (!ended)
        return false;
    m_logger->Log(3, L"CSignalDispatcher: a signal to %s is not posted: subscription %d was stopped or removed "
                     L"meanwhile",
                  Shown(subscription.m_url), subscription.m_id);
    return true;
}

bool CSignalDispatcher::Deliver(CSenderData& item)
{
    bool posted = true;
    GuardedCall(m_logger, L"Exception caught in CSignalDispatcher while posting, the item is dropped", [&] {
        posted = item.m_bReturnQueueEntry ? ReturnTicket(*item.m_pTicket) : PostSignal(*item.m_pSubscription);
    });
    return posted;
}

bool CSignalDispatcher::PostSignal(const StatusSubTableRecord& subscription)
{
    // Stored in the lane, so that the row's LASTSIG is the last one posted;
    // after the post, which thus waits for no write, in one statement.
    IStatusSubDataProvider* subscriptions = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    if (subscription.m_url.empty())
    {
        subscriptions->UpdateLastStatusSignal(subscription.m_id, subscription.m_lastSignal);
        return true;
    }
    CStatusSignalSender sender(subscription.m_deviceId, subscription.m_senderId, subscription.m_url);
    const bool sent = sender.Send(subscription.m_lastSignal);
    std::wstring answer;
    if (sent)
        sender.GetResponse(answer);
    subscriptions->UpdatePostedSignal(subscription.m_id, subscription.m_lastSignal, sent, answer);
    return sent;
}

bool CSignalDispatcher::ReturnTicket(const TicketTableRecord& ticket)
{
    CJobSenderData recipient;
    if (!CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->GetRecord(ticket.m_jmfReturnUrl, recipient))
        return true;
    std::vector<std::wstring> completed;
    std::vector<std::wstring> aborted;
    (ticket.m_status == PrinterJobStatus::PRINTED ? completed : aborted).push_back(ticket.m_jobId);
    CReturnTicketSender sender(ticket.m_holdDeviceId, ticket.m_senderId, ticket.m_jmfReturnUrl);
    return sender.SendReturnJDF(ticket.m_jdf, completed, aborted, ticket.m_queueEntryId);
}
