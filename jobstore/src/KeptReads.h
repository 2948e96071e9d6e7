#pragma once

#include "DatabaseInterface.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

// Results of reads of one table, kept by key, that stand in for reading
// again while the process has made no write of the table since (the
// interface's change count) and for at most a second, within which rows
// that other programs write show. Inside a transaction, or without a
// change count, every read goes to the table. Safe from any thread.
template <class Result>
class CKeptReads
{
public:
    using Shared = std::shared_ptr<const Result>;

    CKeptReads(dl_MainInterface* database, int table) : m_database(database), m_table(table) {}

    // The key's result: the kept one when it is current (and fresh is
    // false), else what read (a callable bool(Result&)) gives; null when
    // the read failed.
    template <class Read>
    Shared Get(const std::wstring& key, bool fresh, Read read)
    {
        uint64_t count = 0;
        const bool countable = m_database->GetChangeCount(m_table, count);
        const Clock::time_point started = Clock::now();
        if (countable && !fresh)
        {
            if (Shared kept = Find(key, count, started))
                return kept;
        }
        auto result = std::make_shared<Result>();
        if (!read(*result))
            return nullptr;
        if (countable)
            Keep(key, {count, started, result});
        return result;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct SKept
    {
        uint64_t count;
        Clock::time_point readAt; // when the read started
        Shared result;
    };

    // Keys kept at most; beyond, the results no longer current go first.
    static constexpr size_t KEPT_KEYS = 64;
    static constexpr std::chrono::seconds KEPT_FOR{1};

    static bool IsCurrent(const SKept& kept, uint64_t count, Clock::time_point now)
    {
        return kept.count == count && now - kept.readAt < KEPT_FOR;
    }

    Shared Find(const std::wstring& key, uint64_t count, Clock::time_point now)
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const auto found = m_kept.find(key);
        return found != m_kept.end() && IsCurrent(found->second, count, now) ? found->second.result : nullptr;
    }

    void Keep(const std::wstring& key, SKept kept)
    {
        std::lock_guard<std::shared_mutex> lock(m_lock);
        if (m_kept.size() >= KEPT_KEYS && !m_kept.count(key))
        {
            for (auto it = m_kept.begin(); it != m_kept.end();)
                it = IsCurrent(it->second, kept.count, kept.readAt) ? std::next(it) : m_kept.erase(it);
            if (m_kept.size() >= KEPT_KEYS)
                m_kept.clear();
        }
        // A read that started earlier than the kept one does not replace it.
        SKept& slot = m_kept[key];
        if (!slot.result || kept.count > slot.count || (kept.count == slot.count && kept.readAt > slot.readAt))
            slot = std::move(kept);
    }

    dl_MainInterface* m_database;
    const int m_table;
    // Finds, one per request on busy paths, do not wait for each other.
    std::shared_mutex m_lock;
    std::map<std::wstring, SKept> m_kept;
};
