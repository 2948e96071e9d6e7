/*
 * Keeps a table's keys in memory to find the largest and the lowest free id. m_texts filters out
 * duplicate keys, m_keys counts the distinct texts of each number, and the ids from Start() up to
 * m_freeFrom are known to be taken, so LowestFree can skip them. Inserted and Deleted do nothing
 * before Load or after Forget, while promises survive both.
 */
#include "TableKeys.h"

#include <algorithm>

void CTableKeys::Load(const std::vector<SKey>& keys)
{
    m_keys.clear();
    m_texts.clear();
    for (const SKey& key : keys)
    {
        if (m_texts.insert(key.text).second)
            ++m_keys[key.number];
    }
    m_loaded = true;
    m_freeFrom = Start();
}

void CTableKeys::Forget()
{
    m_keys.clear();
    m_texts.clear();
    m_loaded = false;
}

int64_t CTableKeys::Start() const
{
    const auto zeros = m_keys.find(0);
    // Example: two keys of number 0 with different texts give 3.
    return 1 + (zeros == m_keys.end() ? 0 : zeros->second);
}

void CTableKeys::Inserted(const SKey& key)
{
    if (!m_loaded || !m_texts.insert(key.text).second)
        return;
    ++m_keys[key.number];
    // A new key 0 moves the start past the ids known to be taken.
    m_freeFrom = std::max(m_freeFrom, Start());
}

void CTableKeys::Deleted(const SKey& key)
{
    if (!m_loaded || m_texts.erase(key.text) == 0)
        return;
    // m_texts held the key, so its number has a count here.
    const auto found = m_keys.find(key.number);
    if (--found->second == 0)
        m_keys.erase(found);
    if (key.number == 0)
        m_freeFrom = Start();
    else if (key.number >= Start() && key.number < m_freeFrom)
        m_freeFrom = key.number;
}

void CTableKeys::Promise(int64_t id)
{
    m_promised.insert(id);
}

void CTableKeys::Settle(int64_t id)
{
    m_promised.erase(id);
    // A promise whose row never came frees its id again.
    if (!IsTaken(id) && id >= Start() && id < m_freeFrom)
        m_freeFrom = id;
}

std::optional<int64_t> CTableKeys::Largest() const
{
    std::optional<int64_t> largest;
    if (!m_keys.empty())
        largest = m_keys.rbegin()->first;
    if (!m_promised.empty())
        largest = std::max(largest.value_or(*m_promised.rbegin()), *m_promised.rbegin());
    return largest;
}

int64_t CTableKeys::LowestFree()
{
    // The id found is not reserved; that takes Promise.
    int64_t candidate = std::max(m_freeFrom, Start());
    while (IsTaken(candidate))
        ++candidate;
    m_freeFrom = candidate;
    return candidate;
}
