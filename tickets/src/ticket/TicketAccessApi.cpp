/*
 * Moves whole vectors and arrays between C++ containers and a ticket by way of row tables, one row
 * per element and an end row. For a read, each row points at the destination element, the ticket
 * fills them in one call and the row results tell which ones succeeded. For a write, each row
 * carries the element's value in the form RowValue chooses. The public overloads mostly just fix
 * the element type; those for bool, std::string and file names convert through int or const char*
 * buffers, which must stay alive until the ticket call returns.
 */
#include "ticket/TicketAccessApi.h"

#include <cstdlib>
#include <memory>

namespace
{
// Returns a zeroed table of count rows plus the end row, or null when it is too large or memory
// runs out. The caller owns it and releases it with std::free. Zeroing matters: a row the ticket
// never reaches keeps a false result and so counts as failed.
template <typename ROW>
ROW* NewRows(size_t count, KEY key, PARAM_TYPE type)
{
    // Keeps count + 1 from wrapping, as SIZE_MAX would to 0, and the byte size from overflowing.
    if (count >= SIZE_MAX / sizeof(ROW))
        return nullptr;
    ROW* rows = static_cast<ROW*>(std::calloc(count + 1, sizeof(ROW)));
    if (rows == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        rows[i].key = key;
        rows[i].paramType = type;
        rows[i].pos = static_cast<int>(i);
    }
    rows[count].key = MULTIPAR_END;
    return rows;
}

// The tables come from calloc, so they need free rather than the delete a plain unique_ptr would
// use.
struct FreeRows
{
    void operator()(void* rows) const { std::free(rows); }
};
typedef std::unique_ptr<GETMULTIPAR, FreeRows> GET_ROWS;
typedef std::unique_ptr<SETMULTIPAR, FreeRows> SET_ROWS;

// The row value of an element: its address, or for the pointer types the
// element itself, which is what the set slot takes.
template <typename T>
const void* RowValue(const T& element)
{
    return &element;
}
// As a non-template, this overload wins over the template for void* elements; without it the row
// would get the address of the pointer instead of the pointer. The const char* overload works the
// same way.
const void* RowValue(void* const& element)
{
    return element;
}
const void* RowValue(const char* const& element)
{
    return element;
}

// Asks for the element count first, then reads all elements in one table call. When the count is
// missing or zero, or the table cannot be allocated, vec keeps its former content, so callers must
// go by the return value.
template <typename T>
bool xGetVectorParameter(const STICKET_READ& ticket, KEY key, std::vector<T>& vec)
{
    size_t count = 0;
    if (!ticket.pfnSGetParameter(ticket.hSTicket, key, PT_ARRAY, &count, POS_NONE) || count == 0)
        return false;
    GET_ROWS rows(NewGetMultipar(count, key, GetParamType<T>()));
    if (!rows)
        return false;
    // Sized before the rows take element addresses; resizing later could move the elements and
    // leave the rows dangling.
    vec.resize(count);
    for (size_t i = 0; i < count; ++i)
        rows.get()[i].value = &vec[i];
    ticket.pfnSGetMultiPar(ticket.hSTicket, rows.get());
    // Failed elements are removed from the back so that the remaining row and vector indexes still
    // agree. With 4 elements and failures at 1 and 3, erasing 3 and then 1 leaves the old 0 and 2.
    // The result is therefore packed, and its indexes may differ from the ticket's positions.
    for (size_t i = count; i-- > 0;)
        if (!rows.get()[i].result)
            vec.erase(vec.begin() + i);
    return !vec.empty();
}

// Unlike the vector read, nothing is dropped: one verdict covers all rows. The ticket writes
// straight into arr, so after false some elements may already have changed.
template <typename T>
bool xGetArrayParameter(const STICKET_READ& ticket, KEY key, T* arr, size_t count)
{
    if (count == 0)
        return false;
    GET_ROWS rows(NewGetMultipar(count, key, GetParamType<T>()));
    if (!rows)
        return false;
    for (size_t i = 0; i < count; ++i)
        rows.get()[i].value = &arr[i];
    ticket.pfnSGetMultiPar(ticket.hSTicket, rows.get());
    return AllMultiParameterOk(rows.get());
}

template <typename T>
bool xSetArrayParameter(const STICKET_MODIFY& ticket, KEY key, const T* arr, size_t count)
{
    // No elements means deleting the key, reported as true whatever the slot answers.
    if (count == 0)
    {
        ticket.pfnSSetParameter(ticket.hSTicket, key, PT_NULL, nullptr, POS_NONE);
        return true;
    }
    SET_ROWS rows(NewSetMultipar(count, key, GetParamType<T>()));
    if (!rows)
        return false;
    for (size_t i = 0; i < count; ++i)
        rows.get()[i].value = RowValue(arr[i]);
    ticket.pfnSSetMultiPar(ticket.hSTicket, rows.get());
    return AllMultiParameterOk(rows.get());
}

template <typename T>
bool xSetVectorParameter(const STICKET_MODIFY& ticket, KEY key, const std::vector<T>& vec)
{
    // An empty vector may give a null data pointer, which is fine because a count of 0 never reads
    // the array.
    return xSetArrayParameter(ticket, key, vec.data(), vec.size());
}

std::vector<int> AsInts(const bool* flags, size_t count)
{
    std::vector<int> ints(count);
    for (size_t i = 0; i < count; ++i)
        ints[i] = flags[i] ? 1 : 0;
    return ints;
}
} // namespace

GETMULTIPAR* NewGetMultipar(size_t count, KEY key, PARAM_TYPE type)
{
    return NewRows<GETMULTIPAR>(count, key, type);
}

SETMULTIPAR* NewSetMultipar(size_t count, KEY key, PARAM_TYPE type)
{
    SETMULTIPAR* rows = NewRows<SETMULTIPAR>(count, key, type);
    // The first row carries POS_NONE instead of 0, so 3 elements get POS_NONE, 1 and 2. With a
    // count of 0, row 0 is the end row and stays as it is.
    if (rows != nullptr && count > 0)
        rows[0].pos = POS_NONE;
    return rows;
}

bool STICKET_READ::GetParameter(KEY key, std::string& val, int pos) const
{
    const char* p = nullptr;
    // A read that succeeds but yields a null pointer counts as a failure too, since a std::string
    // cannot be assigned from null.
    if (!Get(key, PT_STRING, &p, pos) || p == nullptr)
    {
        val.clear();
        return false;
    }
    val = p;
    return true;
}

bool STICKET_READ::GetFilenameParameterChk_C(KEY key, std::string& val, int pos) const
{
    std::string name;
    const bool ok = GetParameter(key, name, pos);
    // val is overwritten even after a failed read, when name is empty; only the return value tells
    // the difference.
    val = FilenameFromTicket_C(name);
    return ok;
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<void*>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<int>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<unsigned int>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<long long>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<unsigned long long>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<double>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<const char*>& vec) const
{
    return xGetVectorParameter(*this, key, vec);
}

// std::vector<bool> packs its elements and has no bool addresses for rows to point at, so the
// values arrive as ints and any nonzero one becomes true.
bool STICKET_READ::GetVectorParameter(KEY key, std::vector<bool>& vec) const
{
    std::vector<int> ints;
    if (!xGetVectorParameter(*this, key, ints))
        return false;
    vec.resize(ints.size());
    for (size_t i = 0; i < ints.size(); ++i)
        vec[i] = ints[i] != 0;
    return !vec.empty();
}

bool STICKET_READ::GetVectorParameter(KEY key, std::vector<std::string>& vec) const
{
    std::vector<const char*> texts;
    if (!xGetVectorParameter(*this, key, texts))
        return false;
    // Copies the texts, so the result no longer depends on the pointers the ticket handed out.
    vec.assign(texts.begin(), texts.end());
    return !vec.empty();
}

bool STICKET_READ::GetFilenameVectorParameter_C(KEY key, std::vector<std::string>& fvec) const
{
    // Cleared up front, so a failed read leaves fvec empty, unlike the plain vector reads.
    fvec.clear();
    std::vector<std::string> names;
    if (!GetVectorParameter(key, names))
        return false;
    fvec.reserve(names.size());
    for (const std::string& name : names)
        fvec.push_back(FilenameFromTicket_C(name));
    return true;
}

bool STICKET_READ::GetArrayParameter(KEY key, void** arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, int* arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, unsigned int* arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, long long* arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, unsigned long long* arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, double* arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, const char** arr, size_t count) const
{
    return xGetArrayParameter(*this, key, arr, count);
}

bool STICKET_READ::GetArrayParameter(KEY key, bool* arr, size_t count) const
{
    if (count == 0)
        return false;
    // Reading into a separate buffer means arr is written only when the whole read succeeded.
    std::vector<int> ints(count, 0);
    if (!xGetArrayParameter(*this, key, ints.data(), count))
        return false;
    for (size_t i = 0; i < count; ++i)
        arr[i] = ints[i] != 0;
    return true;
}

bool STICKET_READ::WhoAmI(STICKET_OPTION_WHOAMI& who) const
{
    if (pfnSOperation(hSTicket, STICKET_OP_WHOAMI2, &who))
        return true;
    // Resets every field, so a caller that ignores the result does not read leftovers of the
    // failed operation.
    who = STICKET_OPTION_WHOAMI{nullptr, -1, -1};
    return false;
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<void*>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<int>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<unsigned int>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<long long>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<unsigned long long>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<double>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<const char*>& vec) const
{
    return xSetVectorParameter(*this, key, vec);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<bool>& vec) const
{
    // The elements become 0 or 1 in real ints, whose addresses the rows can hold.
    std::vector<int> ints(vec.begin(), vec.end());
    return xSetVectorParameter(*this, key, ints);
}

bool STICKET_MODIFY::SetVectorParameter(KEY key, const std::vector<std::string>& vec) const
{
    // Borrows the character pointers from vec without copying, so its strings must not change
    // during the call.
    std::vector<const char*> texts;
    texts.reserve(vec.size());
    for (const std::string& s : vec)
        texts.push_back(s.c_str());
    return xSetVectorParameter(*this, key, texts);
}

bool STICKET_MODIFY::SetFilenameVectorParameter(KEY key, const std::vector<std::string>& fvec) const
{
    // The converted names must live here until the set returns, because the rows point into them.
    std::vector<std::string> names;
    FilenamesToTicket(names, fvec);
    return SetVectorParameter(key, names);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, void* const* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const int* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const unsigned int* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const long long* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const unsigned long long* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const double* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const char* const* arr, size_t count) const
{
    return xSetArrayParameter(*this, key, arr, count);
}

bool STICKET_MODIFY::SetArrayParameter(KEY key, const bool* arr, size_t count) const
{
    if (count == 0)
        return true;
    // Has to be a named local: the rows hold addresses of its elements during the ticket call.
    const std::vector<int> ints = AsInts(arr, count);
    return xSetArrayParameter(*this, key, ints.data(), count);
}
