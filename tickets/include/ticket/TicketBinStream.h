#pragma once

// The single-ticket byte stream "STICKET_1": the values of a ticket, or the
// rows of a multi-parameter table, as tagged items. Keys are compressed
// against the previous key, numbers take their shortest exact form, and
// positions are written only where they break the running count. Integers
// are big-endian, floats and doubles little-endian; the format is shared
// with other programs and must not change.
//
// Readers check every length against what is left before they allocate or
// copy; a stream with an error anywhere changes no ticket.

#include "ticket/TicketTables.h"

#include <cstdint>
#include <string>

class SETMULTIPAR_LIST;

namespace STICKET_BINSTREAM
{
// The key a stream starts with.
const char SIGNATURE[] = "STICKET_1";

// The first byte of a tag: a kind, then a short length or the form of a
// longer one.
const unsigned TAG_BMSK_TAG = 0xE0;
const unsigned TAG_BMSK_SHORT = 0x10;
const unsigned TAG_BMSK_LONG = 0x08;
const unsigned TAG_BMSK_SIZE = 0x0F;
const unsigned TAG_SMSK_SHORT = 0x1000;
const unsigned TAG_SMSK_SIZE = 0x7FF;
const unsigned TAG_LMSK_SHORT = 0x10000000;
const unsigned TAG_LMSK_LONG = 0x08000000;
const unsigned TAG_LMSK_SIZE = 0x7FFFFFF;

const unsigned TAG_KEY = 0x00;
const unsigned TAG_KEY_OPT = 0x20;
const unsigned TAG_NUMBER = 0x40;
const unsigned TAG_STRING = 0x60;
const unsigned TAG_BINSTRING = 0x80;
const unsigned TAG_POSITION = 0xA0;
const unsigned TAG_DELETE = 0xC0;

// Lengths of the number forms.
const size_t SIZE_ZERO = 0;
const size_t SIZE_SCHAR = 1;
const size_t SIZE_SHORT = 2;
const size_t SIZE_INT = 4;
const size_t SIZE_FLOAT = 5;
const size_t SIZE_DOUBLE = 8;
const size_t SIZE_POLY64 = 9;
const char POLY64_I64 = 'd';
const char POLY64_U64 = 'u';

// What writers reserve up front when asked to; never a limit.
const size_t PREALLOCATION = 65536;

// The single-ticket writer. A value it cannot encode is skipped; an error
// (a length beyond the format, memory running out) marks it failed, and it
// takes nothing more.
class WRITE
{
public:
    explicit WRITE(size_t prealloc);

    // True when the value was encoded.
    bool SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    // Puts the rows before the end row, writing each row's result.
    void SetMultiParameter(SETMULTIPAR* table);
    // The same with the writer as handle, so that it can stand behind the
    // set slots of a table.
    static bool SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static void SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table);

    bool Failed() const { return failed; }
    void Swap(std::string& other) { buffer.swap(other); }
    // Replaces the file with the stream; true when every byte was written.
    bool ToFile(const char* filename) const;

    void PutTag(unsigned kind, size_t n);
    void PutUnsigned(uint32_t v);
    void PutUShort(uint16_t v);
    void PutTInteger(int32_t v);
    void PutTPoly64(char letter, uint64_t bits);
    void PutTInt64(TICKET_I64 v);
    void PutTUnsigned64(TICKET_U64 v);
    void PutTFloat(float v);
    void PutTDouble(double v);
    void PutOptimizedTDouble(double v);
    void PutTBinString(const BIN_STRING& bytes);
    void PutString(unsigned kind, const char* text, size_t n);
    void PutKeyOpt(size_t same, const std::string& suffix);

private:
    void PutBytes(const void* bytes, size_t n);
    void PutValue(PARAM_TYPE paramType, const void* value);

    std::string buffer;
    bool first = true;
    std::string lastKey = "STICKET_1";
    int lastPos = POS_NONE;
    bool failed = false;
};

// The reader's cursor over a buffer it does not own.
class IMPORT_INTERN
{
public:
    IMPORT_INTERN(const void* buf, size_t size);

    bool HasData() const { return left > 0; }
    unsigned GetByte();
    // The kind; n receives the length.
    unsigned GetTag(size_t& n);
    void GetString(std::string& s, size_t n);
    // A key of n bytes: plain, or with has_same a shared-prefix count and a
    // suffix expanded against the previous key, which it replaces in place
    // (the cost is that of the item, not of the key); the key read.
    const std::string& GetKeyOpt(size_t n, bool has_same);
    int32_t GetInt();
    int16_t GetShort();
    void GetPoly64(PARAM_TYPE& paramType, TICKET_U64& bits);
    void GetFloat(double& v);
    void GetDouble(double& v);

private:
    const unsigned char* Take(size_t n);

    const unsigned char* next;
    size_t left;
    std::string previousKey;
};

// Encodes the rows of a table; on success buffer holds the stream and its
// size is returned, after an error buffer is left as it was.
size_t Write(std::string& buffer, SETMULTIPAR* table, size_t prealloc);
bool Write(const char* filename, SETMULTIPAR* table, size_t prealloc);
// Encodes every value of a ticket, in key order.
size_t Write(std::string& buffer, HSTICKET_ACCESS hSTicketAccess, size_t prealloc);
bool Write(const char* filename, HSTICKET_ACCESS hSTicketAccess, size_t prealloc);
// The ticket with its paths in folder-variable form.
void WritePortable(std::string& buffer, HSTICKET_ACCESS hSTicketAccess, size_t prealloc);

// Decodes a stream and, when all of it decoded, applies it to the ticket in
// one multi-set; with merge each key's first value replaces its whole value.
bool Read(HSTICKET_ACCESS hSTicketAccess, const void* buf, size_t size, bool merge);
// Appends one row per value; true when the stream decoded to its end.
bool Read(SETMULTIPAR_LIST& multipar, const void* buf, size_t size, bool merge);
bool Read(HSTICKET_ACCESS hSTicketAccess, const char* filename);

bool Valid(PARAM_TYPE paramType, const void* value);
// The walk callback of the ticket writers; false once the writer failed.
bool ExportAction(void* context, KEY key, PARAM_TYPE paramType, const void* value, int pos);
void IncPos(int& pos);
int FixPos(bool& next_key, int& pos);
size_t strsame(const std::string& a, const std::string& b);
} // namespace STICKET_BINSTREAM
