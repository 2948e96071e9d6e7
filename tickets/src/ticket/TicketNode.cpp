/*
 * Keeps the values of one ticket in a map ordered by key, where each key holds a scalar entry or
 * an array of entries. A set goes through MakeEntry, which turns a typed C value into an entry,
 * and then Store, which places it. A read goes through Locate, which finds the whole entry or one
 * element. Walks hand each key to ReportEntry, which decides by depth how much the caller's action
 * gets to see. Positions mean the same throughout: POS_NONE is the whole key, and a scalar also
 * answers to position 0.
 */
#include "ticket/TicketNode.h"

#include "TicketValueRead.h"
#include "ticket/MathLib.h"

#include <climits>
#include <string_view>

typedef clTICKETNODE::clENTRY clENTRY;

namespace
{
// Null elements count here, unlike in ValueCount, because they still occupy a position.
size_t ElementCount(const clENTRY& entry)
{
    if (entry.IsVector())
        return entry.Elements().size();
    return entry.type == clTICKETNODE::ET_NULL ? 0 : 1;
}

// Values an entry holds as a full walk reports them: a scalar one, an
// array one per element.
size_t ValueCount(const clENTRY& entry)
{
    if (!entry.IsVector())
        return entry.type != clTICKETNODE::ET_NULL ? 1 : 0;
    size_t count = 0;
    for (const clENTRY& element : entry.Elements())
        count += element.type != clTICKETNODE::ET_NULL ? 1 : 0;
    return count;
}

// The entry a set stores for a type and value; false for a value the type
// cannot take.
bool MakeEntry(PARAM_TYPE paramType, const void* value, clENTRY& entry)
{
    // Most cases below dereference value, so null is refused except for strings and pointers,
    // where the pointer itself is handed on.
    if (value == nullptr && paramType != PT_STRING && paramType != PT_PVOID)
        return false;
    switch (paramType)
    {
    case PT_INT:
        // A double holds every 32-bit integer exactly, so nothing is lost, and ReportValue turns
        // whole numbers back into PT_INT. The 64-bit types can have more digits than a double
        // holds and get entries of their own.
        entry = clENTRY::Double(*static_cast<const int*>(value));
        return true;
    case PT_U32:
        entry = clENTRY::Double(*static_cast<const unsigned int*>(value));
        return true;
    case PT_DOUBLE:
        entry = clENTRY::Double(MathLib::CastToNotANumber(*static_cast<const double*>(value)));
        return true;
    case PT_I64:
        entry = clENTRY::Integer(*static_cast<const TICKET_I64*>(value));
        return true;
    case PT_U64:
        entry = clENTRY::Unsigned(*static_cast<const TICKET_U64*>(value));
        return true;
    case PT_STRING:
        entry = clENTRY::String(static_cast<const char*>(value));
        return true;
    case PT_BINSTRING:
        entry = clENTRY::BinString(*static_cast<const BIN_STRING*>(value));
        return true;
    case PT_PVOID:
        entry = clENTRY::Pointer(const_cast<void*>(value));
        return true;
    default:
        return false;
    }
}

// The walk's value rule: calls the action with the entry's value; an
// ET_NULL entry reports nothing (true: go on).
bool ReportValue(PFN_SWALKACTION pfnAction, void* context, KEY key, const clENTRY& entry, int pos)
{
    switch (entry.type)
    {
    case clTICKETNODE::ET_DOUBLE:
    {
        const double d = entry.dval;
        if (MathLib::IsNotANumber(d))
            return pfnAction(context, key, PT_DOUBLE, &MathLib::NOT_A_DOUBLE_NUMBER, pos);
        // The range is tested before the cast, because converting an out-of-range double to int is
        // undefined. 7.0 is reported as PT_INT 7, while 7.5 and 3000000000 stay PT_DOUBLE, the
        // latter even when it was set as PT_U32.
        if (d >= INT_MIN && d <= INT_MAX && d == static_cast<double>(static_cast<int>(d)))
        {
            const int i = static_cast<int>(d);
            return pfnAction(context, key, PT_INT, &i, pos);
        }
        return pfnAction(context, key, PT_DOUBLE, &entry.dval, pos);
    }
    case clTICKETNODE::ET_STRING:
        return pfnAction(context, key, PT_STRING, entry.Text().c_str(), pos);
    case clTICKETNODE::ET_BINSTRING:
    {
        // This object ends with the call, so an action that wants to keep the bytes must copy them
        // rather than its address.
        const BIN_STRING view(entry.Text().data(), entry.Text().size());
        return pfnAction(context, key, PT_BINSTRING, &view, pos);
    }
    case clTICKETNODE::ET_PVOID:
        // The stored pointer itself is passed, not its address as with numbers, just as MakeEntry
        // takes it.
        return pfnAction(context, key, PT_PVOID, entry.ptr, pos);
    case clTICKETNODE::ET_I64:
        return pfnAction(context, key, PT_I64, &entry.lval, pos);
    case clTICKETNODE::ET_U64:
        return pfnAction(context, key, PT_U64, &entry.uval, pos);
    default:
        return true;
    }
}

// Depth 0 or less reports only the key, 1 adds its type, 2 and 3 give scalar values and array
// sizes, 4 to 9 the type of each array element, and 10 or more the element values. False means
// that the action asked to stop.
bool ReportEntry(PFN_SWALKACTION pfnAction, void* context, KEY key, const clENTRY& entry, int depth)
{
    if (depth <= 0)
        return pfnAction(context, key, PT_NULL, nullptr, POS_NONE);
    if (depth == 1)
        return pfnAction(context, key, entry.ReportedType(), nullptr, POS_NONE);
    if (!entry.IsVector())
        return ReportValue(pfnAction, context, key, entry, POS_NONE);
    const std::vector<clENTRY>& elements = entry.Elements();
    if (depth <= 3)
    {
        const size_t count = elements.size();
        return pfnAction(context, key, PT_ARRAY, &count, POS_NONE);
    }
    const bool withValues = depth - 8 > 1;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const int pos = static_cast<int>(i);
        const bool goOn = withValues ? ReportValue(pfnAction, context, key, elements[i], pos)
                                     : pfnAction(context, key, elements[i].ReportedType(), nullptr, pos);
        if (!goOn)
            return false;
    }
    return true;
}
} // namespace

// key must not be null, since a string_view is built from it. With POS_NONE an array comes back
// whole; with a position the result is one element, or null when the position is out of range.
const clENTRY* clTICKETNODE::Locate(KEY key, int pos) const
{
    const auto it = content.find(std::string_view(key));
    if (it == content.end())
        return nullptr;
    const clENTRY& entry = it->second;
    if (pos == POS_NONE)
        return &entry;
    if (pos < 0)
        return nullptr;
    if (entry.IsVector())
        return static_cast<size_t>(pos) < entry.Elements().size() ? &entry.Elements()[pos] : nullptr;
    return pos == 0 ? &entry : nullptr;
}

// A null value only asks whether the key or element exists, and paramType is then ignored.
// Otherwise PT_NULL asks for the type, written as an int, PT_ARRAY for the element count, written
// as a size_t, and other types for the value itself.
bool clTICKETNODE::GetParameter(KEY key, PARAM_TYPE paramType, void* value, int pos) const
{
    if (key == nullptr)
        return false;
    if (value == nullptr)
        return Locate(key, pos) != nullptr;
    if (!PARAM_TYPE_Valid(paramType))
        return false;
    // These two reads work on a whole key only; a position is refused and value stays untouched.
    if (pos != POS_NONE && (paramType == PT_PVOID || paramType == PT_ARRAY))
        return false;
    const clENTRY* entry = Locate(key, pos);
    if (entry == nullptr)
    {
        ClearReadOutput(paramType, value);
        return false;
    }
    if (paramType == PT_NULL)
    {
        *static_cast<int*>(value) = entry->ReportedType();
        return true;
    }
    if (paramType == PT_ARRAY)
    {
        *static_cast<size_t*>(value) = ElementCount(*entry);
        return true;
    }
    // An array has no single value: a key holding {1, 2} must be read position by position.
    if (entry->IsVector())
    {
        ClearReadOutput(paramType, value);
        return false;
    }
    return ReadEntryAs(*entry, paramType, value);
}

// Removing an element moves the later ones down: {a, b, c} without position 1 is {a, c}, so
// several deletes must run from the highest position down. Removing the last element leaves the
// key with an empty array, whereas position 0 of a scalar removes the key.
bool clTICKETNODE::Delete(KEY key, int pos)
{
    const auto it = content.find(std::string_view(key));
    if (pos == POS_NONE)
    {
        if (it == content.end())
            return false;
        content.erase(it);
        return true;
    }
    if (it == content.end() || pos < 0)
        return false;
    clENTRY& entry = it->second;
    if (entry.IsVector())
    {
        std::vector<clENTRY>& elements = entry.Elements();
        if (static_cast<size_t>(pos) >= elements.size())
            return false;
        elements.erase(elements.begin() + pos);
        return true;
    }
    if (pos != 0)
        return false;
    content.erase(it);
    return true;
}

// POS_NONE replaces the whole key. POS_ADD stores a scalar under a new key and appends to an
// existing one. A position overwrites that element or, when it equals the count, extends the array
// by one: with scalar a stored, setting b at 1 passes the check (count is 1), wraps a into an
// array and appends, giving {a, b}.
bool clTICKETNODE::Store(KEY key, clENTRY&& value, int pos)
{
    // One search finds the key or the place where a new one goes; a key
    // past the last one (a file read in key order) needs one compare.
    const std::string_view wanted(key);
    // rbegin may be read only when the map is not empty, hence the order of the tests. For a new
    // key the iterator then serves as the insertion hint.
    auto it = !content.empty() && std::string_view(content.rbegin()->first) < wanted ? content.end()
                                                                                     : content.lower_bound(wanted);
    const bool absent = it == content.end() || it->first != wanted;
    if (pos == POS_NONE || (pos == POS_ADD && absent))
    {
        if (absent)
            content.emplace_hint(it, key, std::move(value));
        else
            it->second = std::move(value);
        return true;
    }
    const size_t count = absent ? 0 : ElementCount(it->second);
    // A position past the end fails and leaves the key as it was.
    if (pos != POS_ADD && (pos < 0 || static_cast<size_t>(pos) > count))
        return false;
    // Done only after the position check, so a failed set leaves no empty array behind. Position 0
    // of a new key therefore makes an array of one, where POS_ADD makes a scalar.
    if (absent)
        it = content.emplace_hint(it, key, clENTRY::EmptyVector());
    clENTRY& entry = it->second;
    if (!entry.IsVector())
    {
        clENTRY array = clENTRY::EmptyVector();
        // The scalar becomes element 0 and has to move out before entry is overwritten.
        array.Elements().push_back(std::move(entry));
        entry = std::move(array);
    }
    std::vector<clENTRY>& elements = entry.Elements();
    if (pos == POS_ADD || static_cast<size_t>(pos) == elements.size())
        elements.push_back(std::move(value));
    else
        elements[pos] = std::move(value);
    return true;
}

// PT_NULL with a null value means delete; POS_ADD names no element to delete and is refused. Other
// values are turned into an entry before Store runs, so one that MakeEntry refuses leaves the
// ticket unchanged.
bool clTICKETNODE::SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    if (key == nullptr || !PARAM_TYPE_Valid(paramType) || paramType == PT_ARRAY)
        return false;
    try
    {
        if (paramType == PT_NULL)
        {
            if (value != nullptr || pos == POS_ADD)
                return false;
            return Delete(key, pos);
        }
        clENTRY entry;
        if (!MakeEntry(paramType, value, entry))
            return false;
        return Store(key, std::move(entry), pos);
    }
    catch (...)
    {
        // A failed allocation ends here, so callers see false and no exception.
        return false;
    }
}

bool clTICKETNODE::GetMultiParameter(GETMULTIPAR* table) const
{
    if (table == nullptr)
        return false;
    // The table ends at a null or empty key. A failed row does not stop the later ones, so callers
    // must look at each row's result; the return value only says that there was a table.
    for (GETMULTIPAR* row = table; row->key != nullptr && row->key[0] != '\0'; ++row)
        row->result = GetParameter(row->key, row->paramType, row->value, row->pos);
    return true;
}

bool clTICKETNODE::SetMultiParameter(SETMULTIPAR* table)
{
    if (table == nullptr)
        return false;
    // Rows take effect in order, and a later row builds on what an earlier one left: rows for one
    // key at POS_NONE, 1 and 2 make an array of three.
    for (SETMULTIPAR* row = table; row->key != nullptr && row->key[0] != '\0'; ++row)
        row->result = SetParameter(row->key, row->paramType, row->value, row->pos);
    return true;
}

// The action must not change this ticket, because the loop iterates over content and passes
// pointers into its entries. A walk that the action stops early still returns true.
bool clTICKETNODE::WalkParameter(PFN_SWALKACTION pfnAction, void* actionContext, KEY, int depth) const
{
    if (pfnAction == nullptr)
        return false;
    for (const auto& [key, entry] : content)
        if (!ReportEntry(pfnAction, actionContext, key.c_str(), entry, depth))
            break;
    return true;
}

bool clTICKETNODE::Clear()
{
    content.clear();
    return true;
}

// Counts values, not keys: a scalar adds 1, an array of three values 3 and an emptied array 0.
size_t clTICKETNODE::Size() const
{
    size_t count = 0;
    for (const auto& item : content)
        count += ValueCount(item.second);
    return count;
}

// Follows the rule of Size but stops at the first value. A ticket whose only key holds an empty
// array gives false here, although Exists finds that key.
bool clTICKETNODE::NonEmpty() const
{
    for (const auto& item : content)
        if (ValueCount(item.second) > 0)
            return true;
    return false;
}

bool clTICKETNODE::Exists(KEY key) const
{
    return key != nullptr && content.find(std::string_view(key)) != content.end();
}

// The pointer leads into this ticket, not to a copy, and is no longer valid once the key is
// deleted.
const clENTRY* clTICKETNODE::GetEntry(KEY key) const
{
    return key == nullptr ? nullptr : Locate(key, POS_NONE);
}

// Makes key the same as in source, absence included: a key that source lacks is erased here.
void clTICKETNODE::CopyEntry(const clTICKETNODE& source, const std::string& key)
{
    const auto found = source.content.find(key);
    if (found == source.content.end())
        content.erase(key);
    else
        content.insert_or_assign(key, found->second);
}
