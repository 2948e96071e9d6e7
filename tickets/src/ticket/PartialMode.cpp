/*
 * Holds the keys of a partial mode, as exact names plus prefixes written with a trailing '*'. Both
 * set methods pass their keys to insert or erase, where wildcard strips the star and so picks the
 * container. STRINGPREFIXSET keeps no prefix that another one covers, which lets a lookup test a
 * single candidate. PARTIAL_TABLE turns a mode back into a null-terminated key table.
 */
#include "ticket/PartialMode.h"

namespace
{
bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

STRINGPREFIXSET::const_iterator STRINGPREFIXSET::find(const std::string& str) const
{
    // No stored prefix starts with another, so only the greatest stored
    // string not above str can be a prefix of it.
    auto it = pset.upper_bound(str);
    if (it == pset.begin())
        return pset.end();
    // With "A/" and "B/" stored, "A/x" has the upper bound "B/", and the step back lands on "A/".
    --it;
    return StartsWith(str, *it) ? it : pset.end();
}

std::pair<STRINGPREFIXSET::const_iterator, bool> STRINGPREFIXSET::insert(const std::string& prefix)
{
    // Stored prefixes that extend the new one follow it in a single run.
    auto it = pset.lower_bound(prefix);
    // Storing "A/" drops a stored "A/B" first, as keeping both would break the rule find relies
    // on.
    while (it != pset.end() && StartsWith(*it, prefix) && it->size() > prefix.size())
        it = pset.erase(it);
    const auto cover = find(prefix);
    if (cover != pset.end())
        return {cover, false};
    return pset.insert(prefix);
}

size_t STRINGPREFIXSET::erase(const std::string& prefix)
{
    const auto cover = find(prefix);
    if (cover == pset.end())
        return 0;
    pset.erase(cover);
    return 1;
}

void PARTIAL_MODE::set(const KEY* partialTable)
{
    if (partialTable == nullptr)
    {
        clear();
        return;
    }
    if (partialTable[0] == nullptr)
        return;
    // A leading empty string makes the table an erase list: {"", "A", null} removes "A".
    if (partialTable[0][0] == '\0')
    {
        for (const KEY* key = partialTable + 1; *key != nullptr; ++key)
            erase(*key);
        return;
    }
    for (const KEY* key = partialTable; *key != nullptr; ++key)
        insert(*key);
}

void PARTIAL_MODE::set(const std::set<std::string>& keys, bool bErase)
{
    // An empty set clears the mode even when bErase is true.
    if (keys.empty())
    {
        clear();
        return;
    }
    for (const std::string& key : keys)
    {
        if (bErase)
            erase(key);
        else
            insert(key);
    }
}

void PARTIAL_MODE::clear()
{
    PartialKeys.clear();
    PartialPrefixes.clear();
}

void PARTIAL_MODE::insert(const std::string& key)
{
    std::string s = key;
    if (wildcard(s))
        PartialPrefixes.insert(s);
    else
        PartialKeys.insert(s);
}

void PARTIAL_MODE::erase(const std::string& key)
{
    std::string s = key;
    if (wildcard(s))
        PartialPrefixes.erase(s);
    else
        PartialKeys.erase(s);
}

bool PARTIAL_MODE::wildcard(std::string& s)
{
    if (s.empty() || s.back() != '*')
        return false;
    s.pop_back();
    return true;
}

bool PARTIAL_MODE::multi_contains(const std::string& key) const
{
    return PartialKeys.count(key) != 0 || PartialPrefixes.find(key) != PartialPrefixes.end();
}

PARTIAL_TABLE::PARTIAL_TABLE(const PARTIAL_MODE& mode) : storage(mode.Keys())
{
    for (const std::string& prefix : mode.Prefixes())
        storage.insert(prefix + "*");
    if (storage.empty())
        return;
    tbl.reserve(storage.size() + 1);
    // tbl points into storage's strings, so storage must stay unchanged while tbl is in use.
    for (const std::string& s : storage)
        tbl.push_back(s.c_str());
    tbl.push_back(nullptr);
}
