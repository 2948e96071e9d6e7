/*
 * Decides which item is posted next without posting anything itself. The owner fills the lanes
 * with Add, asks Take for an item, and reports back with Settle, or with Release when it made no
 * post. Between the two the lane is busy, which keeps its items in order. Settle turns the outcome
 * into the failure count, the pause and the held-back marks that later calls of Take and Add go
 * by.
 */
#include "PostLanes.h"

#include <algorithm>

CSenderData::CSenderData(StatusSubTableRecord& subscription)
    : m_bReturnQueueEntry(false), m_pSubscription(std::make_unique<StatusSubTableRecord>(subscription))
{
}

CSenderData::CSenderData(TicketTableRecord& ticket)
    : m_bReturnQueueEntry(true), m_pTicket(std::make_unique<TicketTableRecord>(ticket))
{
}

const std::wstring& CSenderData::Url() const
{
    return m_bReturnQueueEntry ? m_pTicket->m_jmfReturnUrl : m_pSubscription->m_url;
}

CPostLanes::CPostLanes() : CPostLanes(SBounds())
{
}

CPostLanes::CPostLanes(SBounds bounds) : m_bounds(bounds)
{
}

std::optional<CPostLanes::SDropNotice> CPostLanes::Add(std::unique_ptr<CSenderData> item)
{
    // The key is built before the item is moved away. A lane made here starts with turn 0, so Take
    // prefers it to lanes that were taken before.
    const Key key(item->m_bReturnQueueEntry, item->Url());
    SLane& lane = m_lanes[key];
    item->m_bHeldBack = lane.m_nFailures > 0;
    lane.m_items.push_back(std::move(item));
    // A lane that posts keeps every signal, however many come at once.
    if (key.first || lane.m_nFailures == 0 || lane.m_items.size() <= m_bounds.m_nSignalsPerLane)
        return std::nullopt;
    // A loop, since a lane may have grown past the bound before its first failure: with a bound of
    // 100 and 250 signals waiting, the next Add makes 251 and drops 151.
    while (lane.m_items.size() > m_bounds.m_nSignalsPerLane)
    {
        lane.m_items.pop_front();
        ++lane.m_nDropped;
    }
    if (lane.m_bDropNoticed)
        return std::nullopt;
    lane.m_bDropNoticed = true;
    return SDropNotice{key.second, lane.m_nDropped, lane.m_nFailures};
}

bool CPostLanes::Due(const SLane& lane, Clock::time_point now) const
{
    return !lane.m_bBusy && !lane.m_items.empty() && (m_bStopping || lane.m_pauseEnd <= now) && Admitted(lane);
}

bool CPostLanes::Spent(const SLane& lane, Clock::time_point now) const
{
    return !lane.m_bBusy && lane.m_items.empty() && lane.m_pauseEnd <= now &&
           (lane.m_nFailures == 0 || lane.m_lastFailure + m_bounds.m_failureMemory <= now);
}

bool CPostLanes::Admitted(const SLane& lane) const
{
    return m_bStopping || lane.m_nFailures == 0 || m_nFailingBusy < m_bounds.m_nFailingPosts;
}

void CPostLanes::Free(SLane& lane)
{
    lane.m_bBusy = false;
    // Goes by the mark that Take set, so m_nFailingBusy falls exactly for the lanes that raised
    // it.
    if (lane.m_bTakenFailing)
        --m_nFailingBusy;
    lane.m_bTakenFailing = false;
}

std::unique_ptr<CSenderData> CPostLanes::Take(Clock::time_point now, Key& key)
{
    auto next = m_lanes.end();
    for (auto lane = m_lanes.begin(); lane != m_lanes.end();)
    {
        SLane& state = lane->second;
        // A lane with nothing left is kept only to remember its pause and,
        // for a while, that its destination does not answer.
        if (Spent(state, now))
        {
            lane = m_lanes.erase(lane);
            continue;
        }
        // The lane taken longest ago wins, which keeps a full lane from crowding out the others;
        // among lanes not taken yet, the first in key order wins.
        if (Due(state, now) && (next == m_lanes.end() || state.m_nLastTurn < next->second.m_nLastTurn))
            next = lane;
        ++lane;
    }
    if (next == m_lanes.end())
        return nullptr;
    SLane& lane = next->second;
    key = next->first;
    lane.m_bBusy = true;
    lane.m_bTakenFailing = lane.m_nFailures > 0;
    if (lane.m_bTakenFailing)
        ++m_nFailingBusy;
    lane.m_nLastTurn = ++m_nTurns;
    lane.m_nDropped = 0;
    lane.m_bDropNoticed = false;
    std::unique_ptr<CSenderData> item = std::move(lane.m_items.front());
    lane.m_items.pop_front();
    return item;
}

std::vector<std::unique_ptr<CSenderData>> CPostLanes::Settle(const Key& key, bool posted, Clock::time_point now)
{
    std::vector<std::unique_ptr<CSenderData>> givenUp;
    const auto found = m_lanes.find(key);
    if (found == m_lanes.end())
        return givenUp;
    SLane& lane = found->second;
    Free(lane);
    if (posted)
    {
        lane.m_nFailures = 0;
        lane.m_pauseEnd = Clock::time_point();
        // The reference to the lane is dead after the erase, so nothing below may use it.
        if (lane.m_items.empty())
            m_lanes.erase(found);
        return givenUp;
    }
    ++lane.m_nFailures;
    lane.m_lastFailure = now;
    lane.m_pauseEnd = now + PauseAfter(lane.m_nFailures);
    // Marks what waits now; items that come later are marked by Add, because m_nFailures is above
    // 0 by then.
    for (const std::unique_ptr<CSenderData>& item : lane.m_items)
        item->m_bHeldBack = true;
    if (!m_bStopping)
        return givenUp;
    for (std::unique_ptr<CSenderData>& item : lane.m_items)
        givenUp.push_back(std::move(item));
    m_lanes.erase(found);
    return givenUp;
}

std::vector<std::unique_ptr<CSenderData>> CPostLanes::TakeAll()
{
    std::vector<std::unique_ptr<CSenderData>> taken;
    for (auto& [key, lane] : m_lanes)
    {
        for (std::unique_ptr<CSenderData>& item : lane.m_items)
            taken.push_back(std::move(item));
        // The lanes themselves stay, since a busy one must still be found by Settle or Release.
        lane.m_items.clear();
    }
    return taken;
}

void CPostLanes::Release(const Key& key)
{
    const auto found = m_lanes.find(key);
    if (found != m_lanes.end())
        Free(found->second);
}

CPostLanes::Clock::duration CPostLanes::PauseAfter(int failures) const
{
    Clock::duration pause = m_bounds.m_firstPause;
    // With the default bounds the pauses are 1, 2, 4, 8, 16 and 32 s, then 64 cut to 60. Ending
    // the loop at the longest pause also keeps a long row of failures from overflowing the
    // duration.
    for (int doubled = 1; doubled < failures && pause < m_bounds.m_longestPause; ++doubled)
        pause *= 2;
    return std::min(pause, m_bounds.m_longestPause);
}

std::optional<CPostLanes::Clock::time_point> CPostLanes::NextPauseEnd() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& [key, lane] : m_lanes)
    {
        // A busy lane needs no wake-up, because whoever posts for it settles it and can take
        // again.
        if (!lane.m_bBusy && !lane.m_items.empty() && Admitted(lane) && (!earliest || lane.m_pauseEnd < *earliest))
            earliest = lane.m_pauseEnd;
    }
    return earliest;
}

size_t CPostLanes::Waiting() const
{
    size_t waiting = 0;
    for (const auto& [key, lane] : m_lanes)
        waiting += lane.m_items.size();
    return waiting;
}

bool CPostLanes::Empty() const
{
    return std::all_of(m_lanes.begin(), m_lanes.end(),
                       [](const auto& lane) { return !lane.second.m_bBusy && lane.second.m_items.empty(); });
}
