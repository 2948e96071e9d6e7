#pragma once

// Part of a ticket, as callers name it with a null-terminated key table:
// exact keys, and prefixes written with a trailing "*" ("*" alone is every
// key). A table whose first entry is "" removes the entries after it; one
// whose first entry is the terminator changes nothing; a null table is the
// whole ticket.

#include "ticket/TicketTypes.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

// Prefixes of which none starts with another: only the most general stay.
class STRINGPREFIXSET
{
public:
    typedef std::set<std::string>::const_iterator const_iterator;

    // Drops stored prefixes that extend the new one, then adds it unless a
    // stored prefix already covers it.
    std::pair<const_iterator, bool> insert(const std::string& prefix);
    // The stored prefix that str starts with, or end().
    const_iterator find(const std::string& str) const;
    // Removes the stored prefix that covers the given one; 0 when none does.
    size_t erase(const std::string& prefix);

    const_iterator begin() const { return pset.begin(); }
    const_iterator end() const { return pset.end(); }
    void clear() { pset.clear(); }
    bool empty() const { return pset.empty(); }
    bool operator==(const STRINGPREFIXSET& other) const { return pset == other.pset; }

private:
    std::set<std::string> pset;
};

class PARTIAL_MODE
{
public:
    PARTIAL_MODE() = default;
    explicit PARTIAL_MODE(const KEY* partialTable) { set(partialTable); }

    // Adds the table's entries to the mode (or removes them, for a removal
    // table); a null table clears the mode.
    void set(const KEY* partialTable);
    // An empty set clears the mode; otherwise each string is inserted, or
    // erased with bErase.
    void set(const std::set<std::string>& keys, bool bErase);
    void clear();
    void insert(const std::string& key);
    void erase(const std::string& key);
    // Strips a trailing "*" from s and tells whether there was one.
    static bool wildcard(std::string& s);

    bool partial() const { return !PartialKeys.empty() || !PartialPrefixes.empty(); }
    // Whether a key belongs; a mode that is not partial holds every key.
    bool single_contains(const std::string& key) const { return !partial() || multi_contains(key); }
    // Whether a key is named by the mode; false for a mode that is not partial.
    bool multi_contains(const std::string& key) const;

    const std::set<std::string>& Keys() const { return PartialKeys; }
    const STRINGPREFIXSET& Prefixes() const { return PartialPrefixes; }
    bool operator==(const PARTIAL_MODE& other) const
    {
        return PartialKeys == other.PartialKeys && PartialPrefixes == other.PartialPrefixes;
    }

private:
    std::set<std::string> PartialKeys;
    STRINGPREFIXSET PartialPrefixes;
};

// A mode turned back into a null-terminated key table: the exact keys and
// the prefixes with "*", in order. Null for a mode that is not partial.
class PARTIAL_TABLE
{
public:
    explicit PARTIAL_TABLE(const PARTIAL_MODE& mode);
    PARTIAL_TABLE(const PARTIAL_TABLE&) = delete;
    PARTIAL_TABLE& operator=(const PARTIAL_TABLE&) = delete;

    operator const KEY*() const { return tbl.empty() ? nullptr : tbl.data(); }

private:
    std::set<std::string> storage;
    std::vector<KEY> tbl;
};
