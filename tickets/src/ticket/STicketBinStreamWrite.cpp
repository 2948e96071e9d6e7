/*
 * Encodes ticket values into the tagged binary stream that Read decodes, in memory or to a file.
 * WRITE takes one value at a time and emits a key or position item only when it differs from the
 * state left by the previous value. The Write functions feed it from a table or by walking a
 * ticket through ExportAction. They use a fresh writer for each run and hand its stream over only
 * after success. Numbers go out in a compact form that can change their type: a double 3.0 is read
 * back as an int.
 */
#include "ticket/TicketBinStream.h"

#include "FolderVariables.h"
#include "SetMultiParList.h"
#include "TicketFileIO.h"
#include "ticket/MathLib.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace STICKET_BINSTREAM
{
namespace
{
// The bytes of a float or double in the stream's little-endian order.
template <typename T>
void LittleEndian(const T& v, unsigned char (&bytes)[sizeof(T)])
{
    std::memcpy(bytes, &v, sizeof(T));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::reverse(std::begin(bytes), std::end(bytes));
#endif
}

// Stream files are replaced whole or not at all, as ticket files are.
bool ReplaceStreamFile(const char* filename, const std::string& bytes)
{
    TICKETFILE_STAMP written;
    std::string error;
    return filename != nullptr && ReplaceTicketFile(filename, bytes, written, error);
}

bool FitsInt32(double v)
{
    // False for NaN and the infinities, which keeps the int32_t cast behind this test in
    // PutOptimizedTDouble defined.
    return v >= INT32_MIN && v <= INT32_MAX;
}

bool FitsFloat(double v)
{
    // Finite values beyond FLT_MAX are excluded because casting them to float is undefined, while
    // infinities convert exactly.
    return std::isinf(v) || std::fabs(v) <= FLT_MAX;
}
} // namespace

WRITE::WRITE(size_t prealloc)
{
    if (prealloc != 0)
        buffer.reserve(prealloc);
}

bool WRITE::SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    // A null key or unfit value is merely skipped and the writer stays usable; once failed is set,
    // everything is refused.
    if (failed || key == nullptr || !Valid(paramType, value))
        return false;
    try
    {
        // The signature waits for the first accepted value, so a writer without values yields an
        // empty stream, which Read accepts.
        if (first)
        {
            PutString(TAG_KEY, SIGNATURE, sizeof(SIGNATURE) - 1);
            first = false;
        }
        // From "Folder/Name" to "Folder/Size" 7 bytes are shared and only "Size" is sent. lastKey
        // must match the last key written, since the reader rebuilds the next one from it.
        if (lastKey != key)
        {
            const std::string next = key;
            const size_t same = strsame(lastKey, next);
            if (same == 0)
                PutString(TAG_KEY, next.data(), next.size());
            else
                PutKeyOpt(same, next.substr(same));
            lastKey = next;
        }
        // lastPos moves in step with the reader's position, so values at 0, 1 and 2 need at most
        // one position item.
        if (pos != lastPos)
        {
            if (pos < POS_ADD)
                throw "Tag size overflow";
            PutTag(TAG_POSITION, static_cast<size_t>(pos + 2));
            lastPos = pos;
        }
        PutValue(paramType, value);
        IncPos(lastPos);
        return true;
    }
    catch (...)
    {
        // A length beyond the format, or memory running out.
        failed = true;
        // Part of an item may already be in buffer, which is why the writer accepts nothing more.
        return false;
    }
}

// Relies on Valid having accepted the pair: the number cases read through value without a null
// test.
void WRITE::PutValue(PARAM_TYPE paramType, const void* value)
{
    switch (paramType)
    {
    case PT_NULL:
        PutTag(TAG_DELETE, 0);
        break;
    case PT_INT:
        PutTInteger(*static_cast<const int*>(value));
        break;
    case PT_DOUBLE:
        PutOptimizedTDouble(*static_cast<const double*>(value));
        break;
    case PT_U32:
        // A double holds each 32-bit unsigned value exactly, but the reader gets an int or a
        // double back.
        PutOptimizedTDouble(*static_cast<const unsigned int*>(value));
        break;
    case PT_I64:
        PutTInt64(*static_cast<const TICKET_I64*>(value));
        break;
    case PT_U64:
        PutTUnsigned64(*static_cast<const TICKET_U64*>(value));
        break;
    case PT_STRING:
    {
        const char* text = value == nullptr ? "" : static_cast<const char*>(value);
        PutString(TAG_STRING, text, std::strlen(text));
        break;
    }
    case PT_BINSTRING:
        PutTBinString(*static_cast<const BIN_STRING*>(value));
        break;
    default:
        break;
    }
}

void WRITE::SetMultiParameter(SETMULTIPAR* table)
{
    if (table == nullptr)
        return;
    // A refused row gets result false and the loop goes on with the next.
    for (SETMULTIPAR* row = table; row->key != nullptr; ++row)
        row->result = SetParameter(row->key, row->paramType, row->value, row->pos);
}

bool WRITE::SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    // The handle must carry a WRITE pointer, not a ticket; this lets a writer be called through a
    // ticket-style signature.
    return hSTicket != nullptr && reinterpret_cast<WRITE*>(hSTicket)->SetParameter(key, paramType, value, pos);
}

void WRITE::SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table)
{
    if (hSTicket != nullptr)
        reinterpret_cast<WRITE*>(hSTicket)->SetMultiParameter(table);
}

bool WRITE::ToFile(const char* filename) const
{
    return ReplaceStreamFile(filename, buffer);
}

void WRITE::PutBytes(const void* bytes, size_t n)
{
    buffer.append(static_cast<const char*>(bytes), n);
}

void WRITE::PutTag(unsigned kind, size_t n)
{
    // The kind sits in the first byte, and the size decides between 1, 2 and 4 bytes; GetTag reads
    // the same three layouts.
    if (n <= TAG_BMSK_SIZE)
        buffer.push_back(static_cast<char>(kind | n));
    else if (n <= TAG_SMSK_SIZE)
        PutUShort(static_cast<uint16_t>(kind << 8 | TAG_SMSK_SHORT | n));
    else if (n <= TAG_LMSK_SIZE)
        PutUnsigned(static_cast<uint32_t>(kind << 24 | TAG_LMSK_SHORT | TAG_LMSK_LONG | n));
    else
        throw "Tag size overflow";
}

void WRITE::PutUnsigned(uint32_t v)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                   static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    PutBytes(bytes, sizeof(bytes));
}

void WRITE::PutUShort(uint16_t v)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    PutBytes(bytes, sizeof(bytes));
}

void WRITE::PutTInteger(int32_t v)
{
    // The narrowest range wins: 0 needs no byte after the tag, -5 needs one, and 200 needs two
    // because it exceeds 127.
    if (v == 0)
        PutTag(TAG_NUMBER, SIZE_ZERO);
    else if (v >= INT8_MIN && v <= INT8_MAX)
    {
        PutTag(TAG_NUMBER, SIZE_SCHAR);
        buffer.push_back(static_cast<char>(v));
    }
    else if (v >= INT16_MIN && v <= INT16_MAX)
    {
        PutTag(TAG_NUMBER, SIZE_SHORT);
        PutUShort(static_cast<uint16_t>(v));
    }
    else
    {
        PutTag(TAG_NUMBER, SIZE_INT);
        PutUnsigned(static_cast<uint32_t>(v));
    }
}

void WRITE::PutTPoly64(char letter, uint64_t bits)
{
    PutTag(TAG_NUMBER, SIZE_POLY64);
    buffer.push_back(letter);
    // High half first gives the eight big-endian bytes GetPoly64 expects after the letter.
    PutUnsigned(static_cast<uint32_t>(bits >> 32));
    PutUnsigned(static_cast<uint32_t>(bits));
}

void WRITE::PutTInt64(TICKET_I64 v)
{
    // A value that passes as a double loses its 64-bit type in the stream; the others keep it
    // through the letter.
    if (MathLib::FitsIntoDouble(v))
        PutOptimizedTDouble(static_cast<double>(v));
    else
        PutTPoly64(POLY64_I64, static_cast<uint64_t>(v));
}

void WRITE::PutTUnsigned64(TICKET_U64 v)
{
    // Above the limit, a value that still fits the signed type gets the signed letter and is read
    // back as PT_I64.
    if (v <= MathLib::u64MaxExactDouble)
        PutOptimizedTDouble(static_cast<double>(v));
    else
        PutTPoly64(MathLib::FitsIntoLongLong(v) ? POLY64_I64 : POLY64_U64, v);
}

void WRITE::PutTFloat(float v)
{
    unsigned char bytes[sizeof(float)];
    LittleEndian(v, bytes);
    PutTag(TAG_NUMBER, SIZE_FLOAT);
    // GetFloat takes one byte before the float without looking at it, so a byte must stand here.
    buffer.push_back('i');
    PutBytes(bytes, sizeof(bytes));
}

void WRITE::PutTDouble(double v)
{
    unsigned char bytes[sizeof(double)];
    LittleEndian(v, bytes);
    PutTag(TAG_NUMBER, SIZE_DOUBLE);
    PutBytes(bytes, sizeof(bytes));
}

void WRITE::PutOptimizedTDouble(double v)
{
    // NaN goes first, since it fails the comparisons below. Then 3.0 becomes a one-byte integer,
    // 0.5 a float, and 0.1, which would change when narrowed, a double.
    if (std::isnan(v))
        PutTDouble(MathLib::NOT_A_DOUBLE_NUMBER);
    else if (FitsInt32(v) && static_cast<double>(static_cast<int32_t>(v)) == v)
        PutTInteger(static_cast<int32_t>(v));
    else if (FitsFloat(v) && static_cast<double>(static_cast<float>(v)) == v)
        PutTFloat(static_cast<float>(v));
    else
        PutTDouble(v);
}

void WRITE::PutTBinString(const BIN_STRING& bytes)
{
    // An invalid binary string is sent with size 0 and is read back as an empty one.
    if (!bytes.valid())
    {
        PutTag(TAG_BINSTRING, 0);
        return;
    }
    PutTag(TAG_BINSTRING, bytes.size);
    PutBytes(bytes.adr, bytes.size);
}

void WRITE::PutString(unsigned kind, const char* text, size_t n)
{
    // The length travels in the tag and no terminator follows, so the bytes may include zeros.
    PutTag(kind, n);
    PutBytes(text, n);
}

// Counterpart of GetKeyOpt: the top two bits mark the width of the count. 300 becomes 0x812C in
// two bytes, and the tag's size covers them together with the suffix.
void WRITE::PutKeyOpt(size_t same, const std::string& suffix)
{
    size_t countBytes = 4;
    if (same <= 0x7F)
        countBytes = 1;
    else if (same <= 0x3FFF)
        countBytes = 2;
    else if (same > 0x3FFFFFFF)
        throw "Key same overflow";
    PutTag(TAG_KEY_OPT, countBytes + suffix.size());
    if (countBytes == 1)
        buffer.push_back(static_cast<char>(same));
    else if (countBytes == 2)
        PutUShort(static_cast<uint16_t>(same | 0x8000));
    else
        PutUnsigned(static_cast<uint32_t>(same | 0xC0000000));
    PutBytes(suffix.data(), suffix.size());
}

// A null string is accepted because PutValue sends it as "", and PT_NULL must come without a
// value.
bool Valid(PARAM_TYPE paramType, const void* value)
{
    switch (paramType)
    {
    case PT_INT:
    case PT_DOUBLE:
    case PT_BINSTRING:
    case PT_I64:
    case PT_U32:
    case PT_U64:
        return value != nullptr;
    case PT_STRING:
        return true;
    case PT_NULL:
        return value == nullptr;
    default:
        // Pointers and arrays never travel.
        return false;
    }
}

void IncPos(int& pos)
{
    // Only real indexes advance; a negative position stays in force for the values that follow.
    if (pos >= 0)
        ++pos;
}

// Counts equal leading bytes: "Ab/1" and "Ab/23" share 3.
size_t strsame(const std::string& a, const std::string& b)
{
    const size_t shorter = std::min(a.size(), b.size());
    size_t same = 0;
    while (same < shorter && a[same] == b[same])
        ++same;
    return same;
}

bool ExportAction(void* context, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    WRITE& writer = *static_cast<WRITE*>(context);
    writer.SetParameter(key, paramType, value, pos);
    // A value the writer merely skipped still returns true; false means the writer itself has
    // failed.
    return !writer.Failed();
}

namespace
{
// Runs fill on a fresh writer and hands its stream out unless it failed.
template <typename FILL>
bool Encode(std::string& stream, size_t prealloc, FILL fill)
{
    try
    {
        WRITE writer(prealloc);
        fill(writer);
        if (writer.Failed())
            return false;
        // The caller's string is touched only here, after the whole run succeeded.
        writer.Swap(stream);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void WalkInto(WRITE& writer, HSTICKET_ACCESS ticket)
{
    // A null ticket writes nothing, which gives an empty stream and not a failure.
    if (ticket != nullptr)
        ticket->pfnSWalkParameter(ticket->hSTicket, &ExportAction, &writer, "", DEPTH_MAX);
}

bool ToFile(const char* filename, const std::string& stream, bool encoded)
{
    // Callers run Encode as the last argument; stream is a reference, so it is already filled when
    // this body starts.
    return encoded && ReplaceStreamFile(filename, stream);
}
} // namespace

size_t Write(std::string& buffer, SETMULTIPAR* table, size_t prealloc)
{
    std::string stream;
    // On failure buffer keeps its old content, and the size returned is that of the old content.
    if (Encode(stream, prealloc, [&](WRITE& writer) { writer.SetMultiParameter(table); }))
        buffer.swap(stream);
    return buffer.size();
}

bool Write(const char* filename, SETMULTIPAR* table, size_t prealloc)
{
    std::string stream;
    return ToFile(filename, stream,
                  Encode(stream, prealloc, [&](WRITE& writer) { writer.SetMultiParameter(table); }));
}

size_t Write(std::string& buffer, HSTICKET_ACCESS hSTicketAccess, size_t prealloc)
{
    std::string stream;
    if (Encode(stream, prealloc, [&](WRITE& writer) { WalkInto(writer, hSTicketAccess); }))
        buffer.swap(stream);
    return buffer.size();
}

bool Write(const char* filename, HSTICKET_ACCESS hSTicketAccess, size_t prealloc)
{
    std::string stream;
    return ToFile(filename, stream,
                  Encode(stream, prealloc, [&](WRITE& writer) { WalkInto(writer, hSTicketAccess); }));
}

void WritePortable(std::string& buffer, HSTICKET_ACCESS hSTicketAccess, size_t prealloc)
{
    if (hSTicketAccess == nullptr)
    {
        // A null table empties buffer; the cast picks the table overload.
        Write(buffer, static_cast<SETMULTIPAR*>(nullptr), prealloc);
        return;
    }
    try
    {
        pclFOLDER_VARIABLES folders = nullptr;
        hSTicketAccess->pfnSOperation(hSTicketAccess->hSTicket, STICKET_OP_FOLDERVAR, &folders);
        SETMULTIPAR_LIST values(hSTicketAccess, static_cast<const KEY*>(nullptr), false);
        SETMULTIPAR* table = values.Table(false);
        // folders stays null if the operation supplies none, and the rows are then written
        // unchanged.
        if (folders == nullptr || table == nullptr)
        {
            Write(buffer, table, prealloc);
            return;
        }
        // Declared after values, so it is destroyed before the list whose table it was built from.
        std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> encoded(
            folders->New_clSETMULTIPAR_FOLDER_VARIABLES(folders, table, true));
        Write(buffer, encoded->Table(), prealloc);
    }
    catch (...)
    {
        // Memory ran out: buffer stays as it was.
    }
}
} // namespace STICKET_BINSTREAM
