/*
 * Compares two ticket tables in one parallel pass and collects the set and delete rows that lead
 * from the first to the second. DifferenceRows advances through both key by key; a key on one side
 * only is inserted or deleted whole, and a key whose rows differ goes to AppendChangedKey. The
 * pass relies on both tables being sorted by KeyCompare. Result rows share the key and value
 * pointers of the tables, which must therefore outlive them.
 */
#include "TicketUpdateDiff.h"

#include <cstring>

namespace
{
// A null table counts as an empty one, so the loops need no extra case for it.
bool AtEnd(const SETMULTIPAR* row)
{
    return row == nullptr || row->key == nullptr;
}

// Past the rows of row's key.
const SETMULTIPAR* KeyEnd(const SETMULTIPAR* row)
{
    const SETMULTIPAR* end = row;
    while (!AtEnd(end) && std::strcmp(end->key, row->key) == 0)
        ++end;
    return end;
}

SETMULTIPAR DeleteRow(KEY key, int pos)
{
    return SETMULTIPAR{key, PT_NULL, nullptr, pos, false};
}

// ValueDiffers compares the types first, so both pointers lead to a T; neither may be null.
template <typename T>
bool Differ(const void* a, const void* b)
{
    return *static_cast<const T*>(a) != *static_cast<const T*>(b);
}

// The rows of a key whose value changed: element-wise when both sides are
// arrays of at least two elements and that takes fewer rows than the whole
// new array, else the whole new value.
void AppendChangedKey(std::vector<SETMULTIPAR>& out, const SETMULTIPAR* o, const SETMULTIPAR* oEnd,
                      const SETMULTIPAR* c, const SETMULTIPAR* cEnd)
{
    // These are highest positions, so 1 means two elements. From {a, b, c} to {a, x, c} one row is
    // enough, 1 < 3, and only element 1 is written. From {a, b, c} to {a, x} it takes a set and a
    // delete; 2 is not less than 2, so the whole new array is written.
    const int opos = HighestPos(o);
    const int cpos = HighestPos(c);
    if (opos < 1 || cpos < 1)
    {
        out.insert(out.end(), c, cEnd);
        return;
    }
    std::vector<SETMULTIPAR> d;
    const SETMULTIPAR* oi = o;
    const SETMULTIPAR* ci = c;
    for (; oi != oEnd && ci != cEnd; ++oi, ++ci)
        if (ValueDiffers(*ci, *oi))
            d.push_back(*ci);
    d.insert(d.end(), ci, cEnd);
    // From the top down, because removing an element moves the later ones and would shift
    // positions still to be deleted.
    for (int p = opos; p > cpos; --p)
        d.push_back(DeleteRow(o->key, p));
    if (d.size() < static_cast<size_t>(cpos) + 1)
    {
        // Element 0 is set, not the whole array replaced.
        if (d.front().pos == POS_NONE)
            d.front().pos = 0;
        out.insert(out.end(), d.begin(), d.end());
    }
    else
        out.insert(out.end(), c, cEnd);
}
} // namespace

int KeyCompare(KEY k1, KEY k2)
{
    const int order = std::strcmp(k1, k2);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool ValueDiffers(const SETMULTIPAR& changed, const SETMULTIPAR& original)
{
    if (changed.paramType != original.paramType || changed.pos != original.pos)
        return true;
    switch (changed.paramType)
    {
    case PT_NULL:
        return false;
    case PT_PVOID:
        // The row carries the pointer itself, so nothing is dereferenced.
        return changed.value != original.value;
    case PT_INT:
        return Differ<int>(changed.value, original.value);
    case PT_U32:
        return Differ<unsigned int>(changed.value, original.value);
    case PT_I64:
        return Differ<TICKET_I64>(changed.value, original.value);
    case PT_U64:
        return Differ<TICKET_U64>(changed.value, original.value);
    case PT_DOUBLE:
        return Differ<double>(changed.value, original.value);
    case PT_STRING:
        return std::strcmp(static_cast<const char*>(changed.value), static_cast<const char*>(original.value)) != 0;
    default:
        // Byte strings are always written again.
        return true;
    }
}

// Compares key pointers, not text, so the rows of a key must share one pointer. row must not be an
// end row, since the row after it is read.
int HighestPos(const SETMULTIPAR* row)
{
    while (!AtEnd(row + 1) && row[1].key == row->key)
        ++row;
    return row->pos;
}

std::vector<SETMULTIPAR> DifferenceRows(const SETMULTIPAR* original, const SETMULTIPAR* changed)
{
    std::vector<SETMULTIPAR> out;
    const SETMULTIPAR* o = original;
    const SETMULTIPAR* c = changed;
    while (!AtEnd(c))
    {
        if (AtEnd(o))
        {
            out.insert(out.end(), c, KeyEnd(c));
            c = KeyEnd(c);
            continue;
        }
        // The smaller key is the one the other table lacks. With a, c in original and b, c in
        // changed, a is deleted, b is set, and then the two c are compared.
        const int order = KeyCompare(c->key, o->key);
        if (order < 0)
        {
            // A new key.
            const SETMULTIPAR* cEnd = KeyEnd(c);
            out.insert(out.end(), c, cEnd);
            c = cEnd;
            continue;
        }
        if (order > 0)
        {
            // A key that is gone.
            out.push_back(DeleteRow(o->key, POS_NONE));
            o = KeyEnd(o);
            continue;
        }
        const SETMULTIPAR* oEnd = KeyEnd(o);
        const SETMULTIPAR* cEnd = KeyEnd(c);
        const SETMULTIPAR* oi = o;
        const SETMULTIPAR* ci = c;
        while (oi != oEnd && ci != cEnd && !ValueDiffers(*ci, *oi))
        {
            ++oi;
            ++ci;
        }
        if (oi != oEnd || ci != cEnd)
            AppendChangedKey(out, o, oEnd, c, cEnd);
        o = oEnd;
        c = cEnd;
    }
    // What is left in original sorts after the last changed key; with an empty changed table this
    // deletes every key.
    for (; !AtEnd(o); o = KeyEnd(o))
        out.push_back(DeleteRow(o->key, POS_NONE));
    return out;
}
