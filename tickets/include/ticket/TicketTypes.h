#pragma once

// The vocabulary every ticket slot speaks: keys, value types, array
// positions, byte-string views, the framework's constants and the rows of a
// multi-parameter request. The numbers cross library boundaries: never
// change them.

#include <cstddef>
#include <cstdint>
#include <string>

typedef const char* KEY;

enum PARAM_TYPE : int32_t
{
    PT_NULL = 0,
    PT_PVOID = 1,
    PT_INT = 2,
    PT_DOUBLE = 3,
    PT_STRING = 4,
    PT_BINSTRING = 5,
    PT_ARRAY = 6,
    PT_I64 = 7,
    PT_U32 = 8,
    PT_U64 = 9,
};

inline bool PARAM_TYPE_Valid(int type)
{
    return type >= PT_NULL && type <= PT_U64;
}

enum ARRAY_POSITION : int
{
    POS_NONE = -1, // the key itself
    POS_ADD = -2,  // append
};

typedef long long TICKET_I64;
typedef unsigned long long TICKET_U64;
typedef int32_t TICKETLOCK_ID;
typedef int32_t TICKETLOCK_OWNER;
typedef int32_t NOTIFICATION_ID;
typedef int32_t TICKET_TYPE;
typedef int32_t TICKET_ID;

// A non-owning view of bytes.
struct BIN_STRING
{
    const unsigned char* adr = nullptr;
    size_t size = 0;

    BIN_STRING() = default;
    BIN_STRING(const void* address, size_t count) { assign(address, count); }
    explicit BIN_STRING(const std::string& s) { assign(s); }

    bool valid() const { return adr != nullptr && size != 0; }
    const unsigned char* begin() const { return adr; }
    const unsigned char* end() const { return adr + size; }
    std::string str() const { return valid() ? std::string(reinterpret_cast<const char*>(adr), size) : std::string(); }
    void clear()
    {
        adr = nullptr;
        size = 0;
    }
    void assign(const void* address, size_t count)
    {
        adr = static_cast<const unsigned char*>(address);
        size = count;
    }
    void assign(const std::string& s) { assign(s.data(), s.size()); }
};

class STICKET;
struct STICKET_ACCESS;
struct STICKET_NOTIFICATION;
struct STICKET_INSTANCE;
class MTICKET;
struct MTICKET_ACCESS;
struct MTICKET_NOTIFICATION;
struct MTICKET_INSTANCE;

typedef STICKET* HSTICKET;
typedef const STICKET_ACCESS* HSTICKET_ACCESS;
typedef const STICKET_NOTIFICATION* HSTICKET_NOTIFICATION;
typedef const STICKET_INSTANCE* HSTICKET_INSTANCE;
typedef MTICKET* HMTICKET;
typedef const MTICKET_ACCESS* HMTICKET_ACCESS;
typedef const MTICKET_NOTIFICATION* HMTICKET_NOTIFICATION;
typedef const MTICKET_INSTANCE* HMTICKET_INSTANCE;

const KEY MULTIPAR_END = nullptr;

const TICKETLOCK_ID TLI_BEGIN = 0;
const TICKETLOCK_ID TLI_END = 20;
const TICKETLOCK_ID TLI_NONE = -1;
const TICKETLOCK_ID TLI_ALL = -2;

const TICKETLOCK_OWNER TLO_BEGIN = 0;
const TICKETLOCK_OWNER TLO_NONE = -1;
const TICKETLOCK_OWNER TLO_CLEAR = -2;

const NOTIFICATION_ID NI_BEGIN = 0;
const NOTIFICATION_ID NI_NONE = -1;
const NOTIFICATION_ID NI_ALL = -2;
const NOTIFICATION_ID NI_NEXT = -3;

inline bool TICKET_NOTIFICATION_Valid(NOTIFICATION_ID id)
{
    return id >= NI_BEGIN;
}

// Ticket types and ids inside a container.
const TICKET_TYPE TT_BEGIN = 0;
const TICKET_TYPE TT_END = 50;
const TICKET_TYPE TT_NONE = -1;
const TICKET_TYPE TT_SINGLE = -2;
const TICKET_TYPE TT_ALL = -3;

const TICKET_ID TI_BEGIN = 0;
const TICKET_ID TI_END = 0x1000000;
const TICKET_ID TI_NONE = -1;
const TICKET_ID TI_SINGLE = -2;
const TICKET_ID TI_ALL = -3;
const TICKET_ID TI_NEXT = -4;

const size_t TICKET_TYPE_NAMLEN = 3;

inline bool TICKET_TYPE_Valid(TICKET_TYPE type)
{
    return type >= TT_BEGIN && type < TT_END;
}

inline bool TICKET_ID_Valid(TICKET_ID id)
{
    return id >= TI_BEGIN && id < TI_END;
}

inline bool TICKET_Valid(TICKET_TYPE type, TICKET_ID id)
{
    return TICKET_TYPE_Valid(type) && TICKET_ID_Valid(id);
}

// Depth of every walk the framework makes itself: all values, arrays
// element by element.
const int DEPTH_MAX = 8000;

// One read request of a multi-parameter table.
struct GETMULTIPAR
{
    KEY key;
    PARAM_TYPE paramType;
    void* value;
    int pos;
    bool result;
};

// One write request of a multi-parameter table.
struct SETMULTIPAR
{
    KEY key;
    PARAM_TYPE paramType;
    const void* value;
    int pos;
    bool result;
};

// Walk callback; returning false stops the walk.
typedef bool (*PFN_SWALKACTION)(void* actionContext, KEY key, PARAM_TYPE paramType, const void* value, int pos);

// Functions over finished tables; each stops at the row whose key is null.
size_t CountMultiParameterOk(SETMULTIPAR* table);
bool AllMultiParameterOk(const GETMULTIPAR* table);
bool AllMultiParameterOk(const SETMULTIPAR* table);
bool AnyMultiParameterOk(const GETMULTIPAR* table);
bool AnyMultiParameterOk(const SETMULTIPAR* table);
void MultiParameterResultCpy(SETMULTIPAR* dest, const SETMULTIPAR* src);
// A copy of all rows including the end row, from malloc (release with free);
// keys and values are shared with the source.
SETMULTIPAR* MultiParameterDup(const SETMULTIPAR* table);
