/*
 * Converts one scalar ticket entry to the type a caller asks for and writes it through an untyped
 * pointer. The paramType alone fixes which type is behind that pointer, so both functions cast it
 * without a check and need it to be non-null and to match. ReadEntryAs returns from inside its
 * switch once a conversion has been written. Each other path runs on to ClearReadOutput, so for
 * the listed types a failed read leaves zero, null or empty and not an earlier value.
 */
#include "TicketValueRead.h"

#include "ticket/MathLib.h"

#include <cstring>

typedef clTICKETNODE::clENTRY clENTRY;

namespace
{
// The numeric value of an entry as a double, the base of the integer reads.
bool NumberAsDouble(const clENTRY& entry, double& d)
{
    switch (entry.type)
    {
    case clTICKETNODE::ET_DOUBLE:
        d = entry.dval;
        return true;
    case clTICKETNODE::ET_I64:
        d = static_cast<double>(entry.lval);
        return true;
    case clTICKETNODE::ET_U64:
        d = MathLib::U64ToDouble(entry.uval);
        return true;
    default:
        return false;
    }
}

template <typename T>
bool Write(void* value, T v)
{
    *static_cast<T*>(value) = v;
    return true;
}
} // namespace

// PT_NULL is cleared as an int, so its pointer needs room for one. A paramType outside the list
// leaves the output untouched.
void ClearReadOutput(PARAM_TYPE paramType, void* value)
{
    switch (paramType)
    {
    case PT_NULL:
    case PT_INT:
        *static_cast<int*>(value) = 0;
        break;
    case PT_U32:
        *static_cast<unsigned int*>(value) = 0;
        break;
    case PT_DOUBLE:
        *static_cast<double*>(value) = 0;
        break;
    case PT_I64:
        *static_cast<TICKET_I64*>(value) = 0;
        break;
    case PT_U64:
        *static_cast<TICKET_U64*>(value) = 0;
        break;
    case PT_STRING:
        *static_cast<const char**>(value) = nullptr;
        break;
    case PT_PVOID:
        *static_cast<void**>(value) = nullptr;
        break;
    case PT_BINSTRING:
        static_cast<BIN_STRING*>(value)->clear();
        break;
    case PT_ARRAY:
        *static_cast<size_t*>(value) = 0;
        break;
    }
}

bool ReadEntryAs(const clENTRY& entry, PARAM_TYPE paramType, void* value)
{
    double d = 0;
    switch (paramType)
    {
    case PT_DOUBLE:
        if (NumberAsDouble(entry, d))
            return Write(value, d);
        break;
    case PT_INT:
        // NaN is tested before rounding because it has no integer counterpart; the caller gets a
        // marker value and still a true result.
        if (NumberAsDouble(entry, d))
            return Write(value, MathLib::IsNotANumber(d) ? MathLib::NOT_A_INT_NUMBER : MathLib::RoundToInt(d));
        break;
    case PT_U32:
        if (NumberAsDouble(entry, d))
            return Write(value, MathLib::IsNotANumber(d) ? MathLib::NOT_A_UNSIGNED_NUMBER : MathLib::RoundToUnsigned(d));
        break;
    case PT_I64:
        // 64-bit entries are copied directly and not by way of NumberAsDouble: a double has 53
        // significant bits, so 9007199254740993 would come back as 9007199254740992. Between
        // signed and unsigned the bits are kept, so the unsigned value 18446744073709551615 reads
        // as -1.
        if (entry.type == clTICKETNODE::ET_I64)
            return Write<TICKET_I64>(value, entry.lval);
        if (entry.type == clTICKETNODE::ET_U64)
            return Write(value, static_cast<TICKET_I64>(entry.uval));
        if (entry.type == clTICKETNODE::ET_DOUBLE)
            return Write<TICKET_I64>(value, MathLib::IsNotANumber(entry.dval) ? MathLib::NOT_A_I64_NUMBER
                                                                              : MathLib::RoundToI64(entry.dval));
        break;
    case PT_U64:
        if (entry.type == clTICKETNODE::ET_U64)
            return Write<TICKET_U64>(value, entry.uval);
        if (entry.type == clTICKETNODE::ET_I64)
            return Write(value, static_cast<TICKET_U64>(entry.lval));
        if (entry.type == clTICKETNODE::ET_DOUBLE)
            return Write<TICKET_U64>(value, MathLib::IsNotANumber(entry.dval) ? MathLib::NOT_A_U64_NUMBER
                                                                              : MathLib::RoundToU64(entry.dval));
        break;
    case PT_STRING:
        if (entry.type == clTICKETNODE::ET_STRING)
            return Write(value, entry.Text().c_str());
        break;
    case PT_BINSTRING:
        // Text can be read as bytes, but bytes are refused as PT_STRING above. The length is taken
        // from the entry, so zero bytes inside it count.
        if (entry.type == clTICKETNODE::ET_STRING || entry.type == clTICKETNODE::ET_BINSTRING)
            return Write(value, BIN_STRING(entry.Text().data(), entry.Text().size()));
        break;
    case PT_PVOID:
        if (entry.type == clTICKETNODE::ET_PVOID)
            return Write(value, entry.ptr);
        break;
    default:
        break;
    }
    ClearReadOutput(paramType, value);
    return false;
}
