#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The keys of one table as numbers (a text key counts by its leading
// digits, one that is no number as 0), read once and then kept current by
// this process's inserts and deletes, so that a new id costs the same
// whatever the size of the table. Ids handed out but not yet inserted
// count as taken.
class CTableKeys
{
public:
    // A key and the number it stands for.
    struct SKey
    {
        std::string text;
        int64_t number;
    };

    bool IsLoaded() const { return m_loaded; }
    void Load(const std::vector<SKey>& keys);
    // Read again at the next use (after a change this process cannot follow).
    void Forget();

    void Inserted(const SKey& key);
    // A key this process never saw (another program's) changes nothing.
    void Deleted(const SKey& key);
    // An id handed out; it stays taken until its row is inserted.
    void Promise(int64_t id);
    // The id is no longer only promised (its insert ran, or failed).
    void Settle(int64_t id);

    // The largest key or promised id; none when there are neither.
    std::optional<int64_t> Largest() const;
    // The lowest free id from 1, where each key 0 moves the start on by one.
    int64_t LowestFree();

private:
    bool IsTaken(int64_t id) const { return m_keys.count(id) != 0 || m_promised.count(id) != 0; }
    int64_t Start() const;

    bool m_loaded = false;
    std::unordered_set<std::string> m_texts;
    // How many keys stand for each number.
    std::map<int64_t, int> m_keys;
    std::set<int64_t> m_promised;
    // Every id from Start() below it is taken.
    int64_t m_freeFrom = 1;
};
