/*
 * Implements the value type of a ticket: a type tag plus one slot shared by numbers, a raw pointer
 * or an owned heap object. Strings, binary strings and vectors are owned and copied deeply, while
 * ET_PVOID pointers are only carried along. The factory functions choose the stored kind, and
 * ReportedType maps it to the public parameter type.
 */
#include "ticket/MathLib.h"
#include "ticket/TicketNode.h"

#include <utility>

typedef clTICKETNODE::clENTRY clENTRY;

clENTRY::clENTRY(const clENTRY& other) : ptr(nullptr)
{
    CopyFrom(other);
}

clENTRY::clENTRY(clENTRY&& other) noexcept : ptr(nullptr)
{
    swap(other);
}

clENTRY& clENTRY::operator=(const clENTRY& other)
{
    if (this != &other)
    {
        // The copy is made before the old value goes, so a throwing allocation leaves this entry
        // unchanged.
        clENTRY copy(other);
        swap(copy);
    }
    return *this;
}

clENTRY& clENTRY::operator=(clENTRY&& other) noexcept
{
    if (this != &other)
    {
        Release();
        swap(other);
    }
    return *this;
}

void clENTRY::swap(clENTRY& other) noexcept
{
    std::swap(type, other.type);
    // uval shares its storage with the other members, so swapping it moves a pointer or double as
    // well.
    std::swap(uval, other.uval);
}

void clENTRY::Release()
{
    switch (type)
    {
    case ET_STRING:
    case ET_BINSTRING:
        delete static_cast<std::string*>(ptr);
        break;
    case ET_VECTOR:
        delete static_cast<std::vector<clENTRY>*>(ptr);
        break;
    default:
        break;
    }
    type = ET_NULL;
    ptr = nullptr;
}

// The target must own nothing, because ptr is overwritten without a Release. The type is set last,
// so a failed allocation never leaves a tag claiming memory that is not there.
void clENTRY::CopyFrom(const clENTRY& other)
{
    switch (other.type)
    {
    case ET_STRING:
    case ET_BINSTRING:
        ptr = new std::string(other.Text());
        break;
    case ET_VECTOR:
        ptr = new std::vector<clENTRY>(other.Elements());
        break;
    case ET_DOUBLE:
    case ET_PVOID:
    case ET_I64:
    case ET_U64:
        uval = other.uval;
        break;
    default:
        // An unknown kind copies as ET_NULL.
        ptr = nullptr;
        type = ET_NULL;
        return;
    }
    type = other.type;
}

clENTRY clENTRY::Double(double v)
{
    clENTRY e;
    e.type = ET_DOUBLE;
    e.dval = v;
    return e;
}

clENTRY clENTRY::Integer(TICKET_I64 v)
{
    // A number accepted here is stored as ET_DOUBLE and later reported as PT_DOUBLE, not as an
    // integer.
    if (MathLib::FitsIntoDouble(static_cast<long long>(v)))
        return Double(static_cast<double>(v));
    clENTRY e;
    e.type = ET_I64;
    e.lval = v;
    return e;
}

clENTRY clENTRY::Unsigned(TICKET_U64 v)
{
    if (MathLib::FitsIntoDouble(static_cast<unsigned long long>(v)))
        return Double(static_cast<double>(v));
    // Only a number above 9223372036854775807 that also failed the double test stays ET_U64.
    if (MathLib::FitsIntoLongLong(static_cast<unsigned long long>(v)))
        return Integer(static_cast<TICKET_I64>(v));
    clENTRY e;
    e.type = ET_U64;
    e.uval = v;
    return e;
}

clENTRY clENTRY::String(const char* s)
{
    clENTRY e;
    e.ptr = new std::string(s != nullptr ? s : "");
    e.type = ET_STRING;
    return e;
}

clENTRY clENTRY::BinString(const BIN_STRING& bs)
{
    clENTRY e;
    e.ptr = new std::string(bs.str());
    e.type = ET_BINSTRING;
    return e;
}

clENTRY clENTRY::Pointer(void* p)
{
    clENTRY e;
    e.type = ET_PVOID;
    e.ptr = p;
    return e;
}

clENTRY clENTRY::EmptyVector()
{
    clENTRY e;
    e.ptr = new std::vector<clENTRY>();
    e.type = ET_VECTOR;
    return e;
}

// PT_INT and PT_U32 are never reported, as no stored kind maps to them.
PARAM_TYPE clENTRY::ReportedType() const
{
    switch (type)
    {
    case ET_DOUBLE:
        return PT_DOUBLE;
    case ET_STRING:
        return PT_STRING;
    case ET_BINSTRING:
        return PT_BINSTRING;
    case ET_PVOID:
        return PT_PVOID;
    case ET_VECTOR:
        return PT_ARRAY;
    case ET_I64:
        return PT_I64;
    case ET_U64:
        return PT_U64;
    default:
        return PT_NULL;
    }
}
