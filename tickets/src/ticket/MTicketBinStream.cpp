/*
 * Packs a sequence of container operations into one byte string and takes it apart again. The
 * stream is a signature followed by records, each made of four 32-bit big-endian fields (ticket
 * type, ticket ID, operation code, option length) and then the option bytes. Write puts the
 * signature in front of its first record and starts over after GetAndClear. Read checks the
 * signature once in its constructor; each ParseOperation then exposes one record's option, which
 * GetSetMultipar or GetPartialTable decodes before the next parse replaces it.
 */
#include "ticket/ContainerBinStream.h"

#include "SetMultiParList.h"
#include "ticket/TicketBinStream.h"

#include <cstring>

namespace MTICKET_BINSTREAM
{
namespace
{
const char SIGNATURE[] = "MTICKET_1";
// The terminating NUL stays out of the stream: 9 bytes are written and compared.
const size_t SIGNATURE_SIZE = sizeof(SIGNATURE) - 1;
const char PARTIAL_SIGNATURE[] = "TICKET_PARTIAL_1";
// The single-ticket stream's first item: the key "STICKET_1".
const unsigned char SINGLE_SIGNATURE[] = {0x09, 'S', 'T', 'I', 'C', 'K', 'E', 'T', '_', '1'};

// Shifting instead of copying memory keeps the stream the same on every byte order: 258 is stored
// as 00 00 01 02.
void PutBigEndian(std::string& buffer, uint32_t v)
{
    const char bytes[] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                          static_cast<char>(v)};
    buffer.append(bytes, sizeof(bytes));
}

// The operations a stream may carry. ParseOperation turns down any other code, while PutOperation
// does not check, so a new streamed operation has to be added here to be readable.
bool Accepted(int code)
{
    switch (code)
    {
    case STICKET_OP_SETMULTIPAR:
    case STICKET_OP_CLEAR:
    case STICKET_OP_SET_PARTIAL:
    case STICKET_OP_DEL_NOTIF:
    case MTICKET_OP_CREATE_CLEAR:
    case MTICKET_OP_DELETE:
    case MTICKET_OP_CREATE_NOTIF:
        return true;
    default:
        return false;
    }
}
} // namespace

eDetectStream Detect(const void* buf, size_t size)
{
    if (buf == nullptr)
        return eDetectNone;
    if (size >= SIGNATURE_SIZE && std::memcmp(buf, SIGNATURE, SIGNATURE_SIZE) == 0)
        return eDetectMulti;
    if (size >= sizeof(SINGLE_SIGNATURE) && std::memcmp(buf, SINGLE_SIGNATURE, sizeof(SINGLE_SIGNATURE)) == 0)
        return eDetectSingle;
    return eDetectNone;
}

Write::Write(size_t prealloc) : reservation(prealloc)
{
    buffer.reserve(reservation);
}

void Write::PutOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation, const std::string& option)
{
    // The signature goes in with the first record, so a writer that got no operation yields an
    // empty string and not a bare signature.
    if (first)
    {
        buffer.assign(SIGNATURE, SIGNATURE_SIZE);
        first = false;
    }
    PutBigEndian(buffer, static_cast<uint32_t>(ticketType));
    PutBigEndian(buffer, static_cast<uint32_t>(ticketID));
    PutBigEndian(buffer, static_cast<uint32_t>(operation.GetInt()));
    PutBigEndian(buffer, static_cast<uint32_t>(option.size()));
    buffer += option;
}

void Write::PutSetMultipar(TICKET_TYPE ticketType, TICKET_ID ticketID, SETMULTIPAR* table, size_t prealloc)
{
    std::string stream;
    STICKET_BINSTREAM::Write(stream, table, prealloc);
    PutSetMultipar(ticketType, ticketID, stream);
}

void Write::PutSetMultipar(TICKET_TYPE ticketType, TICKET_ID ticketID, const std::string& binStream)
{
    // An empty value stream adds no record, and no signature either.
    if (!binStream.empty())
        PutOperation(ticketType, ticketID, STICKET_OP_SETMULTIPAR, binStream);
}

void Write::PutPartialTableOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                                     const KEY* partialTable)
{
    // sizeof counts the NUL here, unlike SIGNATURE_SIZE, because GetPartialTable looks for that
    // NUL to find the first key. A null or empty table leaves just this header.
    std::string option(PARTIAL_SIGNATURE, sizeof(PARTIAL_SIGNATURE));
    for (const KEY* key = partialTable; key != nullptr && *key != nullptr; ++key)
        option.append(*key, std::strlen(*key) + 1);
    PutOperation(ticketType, ticketID, operation, option);
}

void Write::PutVoidOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation)
{
    PutOperation(ticketType, ticketID, operation, std::string());
}

void Write::GetAndClear(std::string& dest)
{
    // The swap hands over the bytes without copying; what dest held before comes into buffer and
    // is dropped by the clear.
    dest.swap(buffer);
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.reserve(reservation);
    first = true;
}

// Without the signature cursor stays null while left keeps the size, so the first parse reports an
// error. A null or zero-sized buffer has left at 0 and reads as the end.
Read::Read(const void* buf, size_t size, bool merge)
    : cursor(nullptr), left(buf == nullptr ? 0 : size), merge(merge), operation(STICKET_OP_NOP)
{
    if (buf != nullptr && size >= SIGNATURE_SIZE && std::memcmp(buf, SIGNATURE, SIGNATURE_SIZE) == 0)
    {
        cursor = static_cast<const unsigned char*>(buf) + SIGNATURE_SIZE;
        left = size - SIGNATURE_SIZE;
    }
}

// Type and ID are -1 unless the result is OK, and op is written only on success. The option is not
// copied, so the caller's buffer has to outlive its use. A failed parse does not move the cursor
// back to the start of the record.
eGetTicketResult Read::ParseOperation(TICKET_TYPE& ticketType, TICKET_ID& ticketID, TICKET_OP& op)
{
    ticketType = -1;
    ticketID = -1;
    if (left == 0)
        return eGetTicketEOF;
    optionStart = nullptr;
    optionLength = 0;
    if (cursor == nullptr)
        return eGetTicketError;
    uint32_t fields[4];
    for (uint32_t& field : fields)
    {
        if (left < 4)
            return eGetTicketError;
        field = static_cast<uint32_t>(cursor[0]) << 24 | static_cast<uint32_t>(cursor[1]) << 16 |
                static_cast<uint32_t>(cursor[2]) << 8 | cursor[3];
        cursor += 4;
        left -= 4;
    }
    const uint32_t length = fields[3];
    // The length comes from the stream, so it is compared with the remaining bytes before use: a
    // length of 10 with 8 bytes left is an error.
    if (length > left)
        return eGetTicketError;
    const int code = static_cast<int>(fields[2]);
    if (!Accepted(code))
    {
        operation = STICKET_OP_NOP;
        return eGetTicketError;
    }
    operation.SetInt(code);
    op = operation;
    ticketType = static_cast<TICKET_TYPE>(fields[0]);
    ticketID = static_cast<TICKET_ID>(fields[1]);
    optionStart = cursor;
    optionLength = length;
    cursor += length;
    left -= length;
    return eGetTicketOK;
}

eGetTicketResult Read::GetSetMultipar(SETMULTIPAR_LIST& multipar)
{
    try
    {
        multipar.Clear();
        return STICKET_BINSTREAM::Read(multipar, optionStart, optionLength, merge) ? eGetTicketOK : eGetTicketError;
    }
    catch (...)
    {
        return eGetTicketError;
    }
}

// The option "TICKET_PARTIAL_1", "A", "B", each with its NUL, gives the table {A, B, nullptr}. The
// pointers lead into the stream's buffer and the array is the reader's own, so the next call
// invalidates the table.
eGetTicketResult Read::GetPartialTable(const KEY*& partialTable)
{
    partialTable = nullptr;
    keys.clear();
    if (optionLength == 0)
        return eGetTicketOK;
    const char* text = reinterpret_cast<const char*>(optionStart);
    const char* end = text + optionLength;
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', optionLength));
    // A NUL must be found within the option first, or strcmp could run past its end.
    if (nul == nullptr || std::strcmp(text, PARTIAL_SIGNATURE) != 0)
        return eGetTicketError;
    try
    {
        // Each key ends in a NUL; bytes after the last NUL are ignored.
        for (const char* key = nul + 1; key < end;)
        {
            const char* keyEnd = static_cast<const char*>(std::memchr(key, '\0', static_cast<size_t>(end - key)));
            if (keyEnd == nullptr)
                break;
            keys.push_back(key);
            key = keyEnd + 1;
        }
        // A signature without keys gives a null table, the same answer as an option of length 0.
        if (keys.empty())
            return eGetTicketOK;
        keys.push_back(nullptr);
    }
    catch (...)
    {
        keys.clear();
        return eGetTicketError;
    }
    // Taken after the last push_back, since growth may move the array.
    partialTable = keys.data();
    return eGetTicketOK;
}
} // namespace MTICKET_BINSTREAM
