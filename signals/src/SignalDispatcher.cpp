/*
 * Posts queued signals and returns on a pool of threads that grows with the work up to
 * MAX_POSTERS. Queue puts an item into the lanes and wakes an idle poster or adds one; each poster
 * runs Post, which takes an item, sends it with the mutex released and settles the outcome.
 * m_mutex guards the lanes, the pool, its idle counts, the sends under way and the stop flags. A
 * stop has two stages: m_bStopping drains the lanes until a deadline, then m_bAbandoned cuts what
 * is still being sent and turns new items away. Given-up signals are logged, while returns are
 * marked in the job database to be made again.
 */
#include "SignalDispatcher.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "GuardedCall.h"
#include "Logger.h"
#include "PostLanes.h"
#include "PrinterJobStatus.h"
#include "ReturnTicketSender.h"
#include "StatusSignalSender.h"
#include "StoppedSubscriptions.h"
#include "StringUtils.h"
#include "TicketTaskTexts.h"
#include "UrlUserInfo.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace
{
using Clock = CPostLanes::Clock;

// A destination as the log shows it: without user name and password.
std::string Shown(const std::wstring& url)
{
    return WithoutUrlUserInfo(StringUtils::UTF8FromUni(url));
}

// A signal's post marked under way for its channel's stop, unless the
// channel was stopped.
class CChannelPost
{
public:
    explicit CChannelPost(int id) : m_id(id), m_bBegun(StoppedSubscriptions::BeginPost(id)) {}
    ~CChannelPost()
    {
        End();
    }
    CChannelPost(const CChannelPost&) = delete;
    CChannelPost& operator=(const CChannelPost&) = delete;

    bool Begun() const { return m_bBegun; }
    // Can be called ahead of the destructor, which then finds nothing left to end, so EndPost runs
    // once for each post begun.
    void End()
    {
        if (m_bBegun)
            StoppedSubscriptions::EndPost(m_id);
        m_bBegun = false;
    }

private:
    int m_id;
    bool m_bBegun;
};
} // namespace

// Lists a sender in m_sending while it sends, so that a stop on another thread can cut it. It has
// to be declared after the sender: it is then destroyed first, and since both the removal and the
// cutting hold the mutex, no stop reaches a sender that is gone.
class CSignalDispatcher::CSendUnderWay
{
public:
    CSendUnderWay(CSignalDispatcher& dispatcher, CJMFSender& sender, const std::wstring& url)
        : m_dispatcher(dispatcher), m_sender(sender)
    {
        std::lock_guard<std::mutex> lock(m_dispatcher.m_mutex);
        m_dispatcher.m_sending.emplace(&m_sender, url);
        // The poster let go of the mutex before it came here, so a stop may have gone through
        // m_sending in between and missed this sender; it is cut here instead.
        if (m_dispatcher.m_bAbandoned)
            m_sender.Cut();
    }
    ~CSendUnderWay()
    {
        std::lock_guard<std::mutex> lock(m_dispatcher.m_mutex);
        m_dispatcher.m_sending.erase(&m_sender);
    }
    CSendUnderWay(const CSendUnderWay&) = delete;
    CSendUnderWay& operator=(const CSendUnderWay&) = delete;

private:
    CSignalDispatcher& m_dispatcher;
    CJMFSender& m_sender;
};

CSignalDispatcher::CSignalDispatcher() : m_logger(Logger::Initialise()), m_pLanes(std::make_unique<CPostLanes>())
{
}

// Does not wait for queued items, unlike Shutdown: sends under way are cut and the posters end at
// their next look at m_bAbandoned. They are joined outside the lock because they need the mutex to
// get there.
CSignalDispatcher::~CSignalDispatcher()
{
    std::vector<std::thread> posters;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAbandoned = true;
        for (const auto& [sender, url] : m_sending)
            sender->Cut();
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
    // Items queued before the start got no poster, so they get one each now, up to the bound: 5
    // waiting items make 5 posters.
    for (size_t waiting = std::min(m_pLanes->Waiting(), MAX_POSTERS); waiting > 0; --waiting)
        AddPosterLocked();
    return true;
}

bool CSignalDispatcher::Shutdown(std::chrono::milliseconds drain)
{
    m_logger->Log(5, L"Inside CSignalDispatcher::Shutdown()");
    std::vector<std::unique_ptr<CSenderData>> left;
    std::vector<std::wstring> cut;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Set even if StartUp was not called, because AddPosterLocked makes no thread without it
        // and the items queued so far would wait out the drain with nobody to post them.
        m_bStarted = true;
        m_bStopping = true;
        m_drainEnd = Clock::now() + drain;
        m_pLanes->Stop();
        for (size_t waiting = std::min(m_pLanes->Waiting(), MAX_POSTERS); waiting > 0; --waiting)
            AddPosterLocked();
        // Posters may be asleep until a pause ends; with the lanes stopped those pauses no longer
        // count, so they must look again now.
        m_changed.notify_all();
        // Empty also looks at busy lanes, so the wait covers posts still under way and not just
        // what is queued.
        if (!m_settled.wait_until(lock, m_drainEnd, [this] { return m_pLanes->Empty(); }))
            m_logger->Log(1, L"CSignalDispatcher: the stop's %.1f s for posting signals and returns are over; "
                             L"what is still queued is given up",
                          static_cast<double>(drain.count()) / 1000.0);
        // Set under the same lock as TakeAll, also when the drain ended in time: an item queued
        // afterwards is given up by Queue instead of landing in a lane that nobody serves.
        m_bAbandoned = true;
        left = m_pLanes->TakeAll();
        for (const auto& [sender, url] : m_sending)
        {
            sender->Cut();
            cut.push_back(url);
        }
    }
    m_changed.notify_all();
    for (const std::wstring& url : cut)
        m_logger->Log(1, L"CSignalDispatcher: the post to %s under way is cut: the stop's time for posting is over",
                      Shown(url));
    // Done after the lock is released, since keeping a return writes to the database and the
    // posters need the mutex to finish.
    GiveUp(std::move(left), L"the stop's time for posting is over");
    // The threads are swapped out and joined without the mutex, which a poster must take to settle
    // its item; joining under it would deadlock. The next round finds the list empty and ends the
    // loop.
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

bool CSignalDispatcher::Shutdown()
{
    return Shutdown(std::chrono::seconds(ConfigStore::GetSignalDrainSeconds()));
}

// The row is copied, so the caller may change or free it afterwards. The 0 says that the item was
// taken over, not that it was posted.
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
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bAbandoned)
        {
            lock.unlock();
            std::vector<std::unique_ptr<CSenderData>> late;
            late.push_back(std::move(item));
            GiveUp(std::move(late), L"queued after the stop");
            return 0;
        }
        if (const auto notice = m_pLanes->Add(std::move(item)))
            m_logger->Log(1, L"Signals to %s are dropped, oldest first: %d posts to it failed in a row, it holds the newest only",
                          Shown(notice->m_url), notice->m_nFailures);
        // An idle poster already woken for earlier work is not counted
        // again: items queued back to back each get a poster of their own.
        wake = m_nIdle > 0;
        // The caller moves a poster from idle to woken itself, before that thread runs. With one
        // idle poster and two items in a row, the first makes it 0 idle and 1 woken, and the
        // second therefore adds a poster.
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

// The caller holds m_mutex; the new thread waits for it at the start of Post. When no thread is
// made, the item stays in its lane for the posters there are or for one made later.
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

// Holds the mutex except while it checks, posts or gives up items. The lane of the item taken
// stays busy during that time, so another poster cannot overtake it within the lane.
void CSignalDispatcher::Post()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bAbandoned)
    {
        CPostLanes::Key key;
        std::unique_ptr<CSenderData> item = m_pLanes->Take(Clock::now(), key);
        if (item)
        {
            const int timeout = PostTimeoutLocked();
            lock.unlock();
            if (Withdrawn(*item))
            {
                item.reset();
                lock.lock();
                // Nothing was learned about the destination, so the lane keeps its failure count
                // and its pause, which Settle would have changed.
                m_pLanes->Release(key);
                m_settled.notify_all();
                continue;
            }
            const bool posted = Deliver(*item, timeout);
            lock.lock();
            std::vector<std::unique_ptr<CSenderData>> givenUp = m_pLanes->Settle(key, posted, Clock::now());
            lock.unlock();
            // Shutdown may go on from here, but it joins this thread before it returns, so a
            // return that is kept below is still written in time.
            m_settled.notify_all();
            // A return whose post failed is made again by the ticket
            // controller, with growing pauses, also after a stop.
            if (!posted && item->m_bReturnQueueEntry)
                KeepReturn(*item->m_pTicket, L"its post failed");
            item.reset();
            GiveUp(std::move(givenUp), L"a post to their destination failed at the stop");
            lock.lock();
            continue;
        }
        // Once stopping, lanes neither pause nor wait for the failing bound, so a null item means
        // that each lane is empty or busy. The poster of a busy lane comes back to Take for the
        // rest, and this one can end.
        if (m_bStopping)
            break;
        ++m_nIdle;
        // Without a pause to wait for, the poster sleeps until Queue or a stop notifies it. Lanes
        // held back by the failing bound need no timer, as the poster that settles a failing lane
        // calls Take next.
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

int CSignalDispatcher::PostTimeoutLocked() const
{
    const int configured = ConfigStore::GetPostTimeout();
    if (!m_bStopping)
        return configured;
    // Rounded up and kept to at least 1 s: 2.3 s left give 3, and a deadline already past gives 1.
    // The clamp needs a configured timeout of 1 or more.
    const long long left = std::chrono::ceil<std::chrono::seconds>(m_drainEnd - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, configured));
}

// Called without m_mutex, as it may write to the database. Signals are gathered first so that a
// long lane gives one log line per destination.
void CSignalDispatcher::GiveUp(std::vector<std::unique_ptr<CSenderData>> items, const wchar_t* why)
{
    // Signals by destination: how many, and the subscriptions they were for.
    std::map<std::wstring, std::pair<int, std::wstring>> signals;
    for (const std::unique_ptr<CSenderData>& item : items)
    {
        if (item->m_bReturnQueueEntry)
        {
            KeepReturn(*item->m_pTicket, why);
            continue;
        }
        auto& [count, ids] = signals[item->Url()];
        ++count;
        const std::wstring id = std::to_wstring(item->m_pSubscription->m_id);
        // The blanks on both sides make whole ids match: 1 is not found in \"12 31\", though its
        // digit is there.
        if ((L" " + ids + L" ").find(L" " + id + L" ") == std::wstring::npos)
            ids += (ids.empty() ? L"" : L" ") + id;
    }
    for (const auto& [url, given] : signals)
        m_logger->Log(1, L"CSignalDispatcher: %d signals to %s given up (%s); subscriptions %s", given.first,
                      Shown(url), why, given.second);
}

void CSignalDispatcher::KeepReturn(const TicketTableRecord& ticket, const wchar_t* why)
{
    std::wstring id = ticket.m_queueEntryId;
    // Stays false when the update throws, so that case is logged as not kept too.
    bool kept = false;
    GuardedCall(m_logger, L"Exception caught in CSignalDispatcher while keeping a return", [&] {
        kept = CDataAccessProvider::GetInstance()->GetTicketDataProvider()->Update_JDFSendStatus(
            id, TicketTask::Send_ReturnFailed);
    });
    if (kept)
        m_logger->Log(1, L"CSignalDispatcher: the return of queue entry %s to %s is not made now (%s); it is made "
                         L"again later, at the latest by the next start",
                      id, Shown(ticket.m_jmfReturnUrl), why);
    else
        m_logger->Log(0, L"CSignalDispatcher: the return of queue entry %s to %s is not made (%s), and the job "
                         L"database did not take it to be made again",
                      id, Shown(ticket.m_jmfReturnUrl), why);
}

// Asks the database just for signals that were held back or whose subscription is noted as
// stopped, so an ordinary signal costs no read. It may block and is therefore called without the
// mutex.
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
        // Both parts are needed: the read must have worked and must have found no subscription.
        // After a failed read the signal is still posted.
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

bool CSignalDispatcher::Deliver(CSenderData& item, int timeout)
{
    // Starts as true so that an item whose post throws is settled like a posted one: its lane does
    // not pause, and a return is not kept for another try.
    bool posted = true;
    GuardedCall(m_logger, L"Exception caught in CSignalDispatcher while posting, the item is dropped", [&] {
        posted = item.m_bReturnQueueEntry ? ReturnTicket(*item.m_pTicket, timeout)
                                          : PostSignal(*item.m_pSubscription, timeout);
    });
    return posted;
}

// True also covers a signal that needed no post, so that its lane goes on without a pause. After
// false the lane pauses, but this signal is not tried again here: Post frees it, and its row
// records the failure.
bool CSignalDispatcher::PostSignal(const StatusSubTableRecord& subscription, int timeout)
{
    // Stored in the lane, so that the row's LASTSIG is the last one posted;
    // after the post, which thus waits for no write, in one statement.
    IStatusSubDataProvider* subscriptions = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    if (subscription.m_url.empty())
    {
        subscriptions->UpdateLastStatusSignal(subscription.m_id, subscription.m_lastSignal);
        return true;
    }
    // Checked and marked at once: a stop of the channel noted now is seen
    // here, and one noted later waits for this post to end.
    CChannelPost post(subscription.m_id);
    if (!post.Begun())
    {
        m_logger->Log(3, L"CSignalDispatcher: a signal to %s is not posted: subscription %d was stopped meanwhile",
                      Shown(subscription.m_url), subscription.m_id);
        return true;
    }
    CStatusSignalSender sender(subscription.m_deviceId, subscription.m_senderId, subscription.m_url);
    sender.SetTimeOut(timeout);
    bool sent = false;
    {
        // The inner scope takes the sender off the list as soon as the send is over, before the
        // answer is read and the row is written.
        const CSendUnderWay underWay(*this, sender, subscription.m_url);
        sent = sender.Send(subscription.m_lastSignal);
    }
    // Ended before the database write, so that a stop waiting for this channel's post does not
    // wait for the write as well.
    post.End();
    std::wstring answer;
    if (sent)
        sender.GetResponse(answer);
    subscriptions->UpdatePostedSignal(subscription.m_id, subscription.m_lastSignal, sent, answer);
    return sent;
}

bool CSignalDispatcher::ReturnTicket(const TicketTableRecord& ticket, int timeout)
{
    CJobSenderData recipient;
    // A return to an unregistered recipient is dropped: true keeps the lane from pausing and Post
    // from marking the ticket for another try.
    if (!CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->GetRecord(ticket.m_jmfReturnUrl, recipient))
        return true;
    // The job goes into exactly one of the lists: completed when its status is PRINTED, aborted
    // for any other status.
    std::vector<std::wstring> completed;
    std::vector<std::wstring> aborted;
    (ticket.m_status == PrinterJobStatus::PRINTED ? completed : aborted).push_back(ticket.m_jobId);
    CReturnTicketSender sender(ticket.m_holdDeviceId, ticket.m_senderId, ticket.m_jmfReturnUrl);
    sender.SetTimeOut(timeout);
    const CSendUnderWay underWay(*this, sender, ticket.m_jmfReturnUrl);
    return sender.SendReturnJDF(ticket.m_jdf, completed, aborted, ticket.m_queueEntryId);
}
