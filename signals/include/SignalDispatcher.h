#pragma once

#include "IStatusSignalSender.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CJMFSender;
class CPostLanes;
class CSenderData;
class Logger;

// Posts signals and return packages, each destination in a lane of its
// own (returns apart from signals), so that no subscriber or return URL
// waits behind another. A lane is posted in the order it was filled, one
// item at a time; up to MAX_POSTERS lanes are posted at once, by threads
// made when work comes and kept until Shutdown, of them at most 8
// lanes whose last post failed (until Shutdown): destinations that do not
// answer never hold the posters of those that do. Each post is bounded by
// "Socket/PostTimeout" (JMF senders of libjmfhandler).
//
// A signal goes to the row's URL (none: dropped) and leaves its outcome in
// the STATSSUBS row: LASTSIGSENDSTATUS 1 and a non-empty answer in RESPONSE
// after an accepted post, 0 after a failed one. A return package goes only
// to a JMFRETURL that is a registered recipient. A lane whose post failed
// is tried again after a pause that doubles with each failure in a row
// (1 s up to 60 s); while it pauses it keeps its 100 newest signals, the
// older ones dropped with one level-1 line per try. A signal held back so
// is posted only while its subscription still sends to its URL; a signal
// whose channel was stopped is never posted once the stop removed its row,
// and a stop waits for the post of its channel under way (StoppedSubscriptions.h).
// Returns are never dropped: one the stop could not make is kept for the
// next start.
class CSignalDispatcher : public IStatusSignalSender
{
public:
    CSignalDispatcher();
    // Cuts the posts under way and frees what was never posted.
    ~CSignalDispatcher() override;
    CSignalDispatcher(const CSignalDispatcher&) = delete;
    CSignalDispatcher& operator=(const CSignalDispatcher&) = delete;

    // From now on queued work is posted; true.
    bool StartUp();
    // Posts what is queued within drain, pauses left out (a lane whose post
    // fails now gives up the rest), each post bounded by the time left;
    // what is still queued then is given up: signals with a level-1 line
    // naming their subscriptions, returns marked failed (JDFSENDSTATUS -2)
    // so that the next start makes them; the posts still under way are cut
    // (a post still connecting fails once connected). Ends the threads;
    // true. Work queued later is given up at once.
    bool Shutdown(std::chrono::milliseconds drain);
    // Shutdown within "Signals/StopDrainSeconds".
    bool Shutdown();
    // Queue a copy of the row; 0, or -1 for a null row.
    int SendStatusSignal(StatusSubTableRecord* subscription) override;
    int SendReturnQueueEntry(TicketTableRecord* ticket) override;

    static constexpr size_t MAX_POSTERS = 32;

private:
    // Registers a send for the whole of its scope, so that the end of the
    // stop's time can cut it.
    class CSendUnderWay;

    int Queue(std::unique_ptr<CSenderData> item);
    // Makes a poster when work waits, none is idle and the bound allows.
    void AddPosterLocked();
    void Post();
    // True for a signal whose subscription a StopPersistentChannel removed
    // meanwhile, and for one held back by failed posts whose subscription
    // was stopped, removed or moved to another URL meanwhile.
    bool Withdrawn(const CSenderData& item);
    // True when the item was posted (or had nowhere to go); each wait of
    // the post is bounded by timeout seconds.
    bool Deliver(CSenderData& item, int timeout);
    bool PostSignal(const StatusSubTableRecord& subscription, int timeout);
    bool ReturnTicket(const TicketTableRecord& ticket, int timeout);
    // The time-out of a post that begins now: "Socket/PostTimeout", and
    // while stopping no longer than the drain has left (at least 1 s).
    int PostTimeoutLocked() const;
    // Logs the signals given up, by destination, and keeps each return
    // for the next start.
    void GiveUp(std::vector<std::unique_ptr<CSenderData>> items, const wchar_t* why);
    void KeepReturn(const TicketTableRecord& ticket, const wchar_t* why);

    Logger* m_logger;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Told whenever a post ends, for the drain.
    std::condition_variable m_settled;
    std::unique_ptr<CPostLanes> m_pLanes;
    std::vector<std::thread> m_posters;
    // Posters waiting for work and not yet woken for any.
    size_t m_nIdle = 0;
    // Posters woken by Queue that have not yet left their wait.
    size_t m_nWoken = 0;
    bool m_bStarted = false;
    bool m_bStopping = false;
    // While stopping: when the drain ends.
    std::chrono::steady_clock::time_point m_drainEnd;
    // The sends under way and their destinations.
    std::map<CJMFSender*, std::wstring> m_sending;
    // Set once the drain ended and by the destructor: the posts under way
    // are cut and the posters end.
    bool m_bAbandoned = false;
};
