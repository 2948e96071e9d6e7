#pragma once

#include "TableRecords.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What is to be posted: a copy of a subscription row whose LASTSIG goes to
// its URL, or of a ticket row to be returned to its JMFRETURL.
class CSenderData
{
public:
    explicit CSenderData(StatusSubTableRecord& subscription);
    explicit CSenderData(TicketTableRecord& ticket);

    // Where it goes.
    const std::wstring& Url() const;

    bool m_bReturnQueueEntry;
    std::unique_ptr<StatusSubTableRecord> m_pSubscription;
    std::unique_ptr<TicketTableRecord> m_pTicket;
    // It waited in its lane while a post to its URL failed.
    bool m_bHeldBack = false;
};

// The queues of the destinations, one lane per URL and kind, so that a
// return never waits behind a signal and no destination behind another.
// Each lane is posted in the order it was filled, one item at a time. A
// lane whose post failed pauses before its next try, twice as long after
// each failure in a row (up to a bound), and keeps at most a bounded
// number of signals, giving up its oldest ones first; returns are never
// given up. Every item that waits in a lane while a post of the lane fails
// is marked held back, also when the lane posts again before its turn.
// Only a bounded number of lanes whose last post failed are posted at once;
// a destination is known to fail for a while after its last failure, also
// while nothing is queued to it.
// Holds no lock: its owner serialises the calls.
class CPostLanes
{
public:
    using Clock = std::chrono::steady_clock;

    struct SBounds
    {
        // Signals one lane keeps while it cannot post them.
        size_t m_nSignalsPerLane = 100;
        Clock::duration m_firstPause = std::chrono::seconds(1);
        Clock::duration m_longestPause = std::chrono::seconds(60);
        // Lanes whose last post failed that are posted at once (until
        // stopping), so that destinations that do not answer leave the
        // other posters to those that do.
        size_t m_nFailingPosts = 8;
        // How long a destination whose last post failed is known as such
        // after that failure while nothing is queued to it.
        Clock::duration m_failureMemory = std::chrono::hours(1);
    };

    // A lane: the kind (true for returns) and the URL.
    using Key = std::pair<bool, std::wstring>;

    // Tells the owner, once per try of a lane at most, that the lane gave
    // up signals.
    struct SDropNotice
    {
        std::wstring m_url;
        // Signals given up since the lane was last tried.
        size_t m_nDropped = 0;
        // Posts that failed in a row.
        int m_nFailures = 0;
    };

    CPostLanes();
    explicit CPostLanes(SBounds bounds);

    // Queues the item at the end of its lane; a notice when that made the
    // lane give up a signal and none was given since its last try.
    std::optional<SDropNotice> Add(std::unique_ptr<CSenderData> item);
    // The front item of the lane whose turn it is among those not busy and
    // not pausing (every lane pauses no longer once stopping), lanes whose
    // last post failed only while fewer than the bound of them are busy;
    // the lane is busy until Settle or Release. Null when none is due.
    std::unique_ptr<CSenderData> Take(Clock::time_point now, Key& key);
    // The outcome of the post of key's item. Once stopping, a failed lane
    // gives up the rest of its items, which are returned.
    std::vector<std::unique_ptr<CSenderData>> Settle(const Key& key, bool posted, Clock::time_point now);
    // Key's item was not posted after all: the lane goes on as it stood.
    void Release(const Key& key);
    // The earliest end of a pause of a lane that has items waiting and may
    // be taken then (failed lanes left out while the bound of them is busy).
    std::optional<Clock::time_point> NextPauseEnd() const;
    // From now on no lane pauses, and a failed lane is emptied.
    void Stop() { m_bStopping = true; }
    // Every item queued, in each lane's order; lanes being posted stay busy.
    std::vector<std::unique_ptr<CSenderData>> TakeAll();
    // Nothing queued and nothing being posted.
    bool Empty() const;
    // Items queued, those being posted left out.
    size_t Waiting() const;

private:
    struct SLane
    {
        std::deque<std::unique_ptr<CSenderData>> m_items;
        bool m_bBusy = false;
        int m_nFailures = 0;
        Clock::time_point m_pauseEnd;
        Clock::time_point m_lastFailure;
        // When the lane was last taken, for turns in order.
        unsigned long long m_nLastTurn = 0;
        size_t m_nDropped = 0;
        bool m_bDropNoticed = false;
        // Taken while its last post had failed: counted in m_nFailingBusy.
        bool m_bTakenFailing = false;
    };

    bool Due(const SLane& lane, Clock::time_point now) const;
    // Nothing queued, nothing being posted, and nothing to remember.
    bool Spent(const SLane& lane, Clock::time_point now) const;
    // Whether a lane may be taken at all as far as the failing bound goes.
    bool Admitted(const SLane& lane) const;
    // The lane is no longer busy.
    void Free(SLane& lane);
    Clock::duration PauseAfter(int failures) const;

    SBounds m_bounds;
    std::map<Key, SLane> m_lanes;
    unsigned long long m_nTurns = 0;
    // Busy lanes whose last post had failed when they were taken.
    size_t m_nFailingBusy = 0;
    bool m_bStopping = false;
};
