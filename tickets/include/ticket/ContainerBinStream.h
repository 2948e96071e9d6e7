#pragma once

// The container operation stream "MTICKET_1": records naming a ticket by
// type and id, with an operation code and an option (a single-ticket stream
// for a multi-set, a key list "TICKET_PARTIAL_1" for a key subset). The
// four record fields are 32-bit big-endian. Nothing here applies the
// operations: the reading program does. Readers stop at the first record
// that does not fit what is left or carries an operation the stream does
// not know.

#include "ticket/ContainerTables.h"

#include <string>
#include <vector>

class SETMULTIPAR_LIST;

namespace MTICKET_BINSTREAM
{
enum eGetTicketResult
{
    eGetTicketOK = 0,
    eGetTicketEOF = 1,
    eGetTicketError = 2,
};

enum eDetectStream
{
    eDetectNone = 0,
    eDetectSingle = 1,
    eDetectMulti = 2,
};

// What the writer reserves up front when asked to; never a limit.
const size_t PREALLOCATION = 1048576;

// Which of the two streams a buffer holds.
eDetectStream Detect(const void* buf, size_t size);

class Write
{
public:
    explicit Write(size_t prealloc);

    void PutOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation, const std::string& option);
    // A multi-set record; a table without a value that can be written (or
    // one that cannot be encoded), or an empty stream, adds nothing.
    void PutSetMultipar(TICKET_TYPE ticketType, TICKET_ID ticketID, SETMULTIPAR* table, size_t prealloc);
    void PutSetMultipar(TICKET_TYPE ticketType, TICKET_ID ticketID, const std::string& binStream);
    void PutPartialTableOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                                  const KEY* partialTable);
    void PutVoidOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation);
    // Hands the stream over and starts a new one.
    void GetAndClear(std::string& dest);

private:
    std::string buffer;
    size_t reservation;
    bool first = true;
};

class Read
{
public:
    Read(const void* buf, size_t size, bool merge);

    // The next record's header; its option is kept for the two getters.
    eGetTicketResult ParseOperation(TICKET_TYPE& ticketType, TICKET_ID& ticketID, TICKET_OP& operation);
    // The last record's option as a single-ticket stream, into a cleared list.
    eGetTicketResult GetSetMultipar(SETMULTIPAR_LIST& multipar);
    // The last record's option as a key list: a null-terminated table of
    // pointers into the stream, or null for no keys; valid while the buffer
    // and this reader live, until the next call.
    eGetTicketResult GetPartialTable(const KEY*& partialTable);

private:
    const unsigned char* cursor;
    size_t left;
    bool merge;
    TICKET_OP operation;
    const unsigned char* optionStart = nullptr;
    size_t optionLength = 0;
    std::vector<KEY> keys;
};
} // namespace MTICKET_BINSTREAM
