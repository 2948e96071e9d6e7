// The single-ticket byte stream reader ("STICKET_1"): any input is read into
// a row list and into a ticket, plain and merged. A ticket read from a
// stream is written, read into an empty ticket (every value at its written
// position) and written again: the two streams must be the same bytes.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "SetMultiParList.h"
#include "ticket/TicketAccessApi.h"
#include "ticket/TicketBinStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string Written(HSTICKET_ACCESS ticket)
{
    std::string stream;
    STICKET_BINSTREAM::Write(stream, ticket, 0);
    return stream;
}

[[noreturn]] void Fail(const std::string& first, const std::string& second)
{
    std::fprintf(stderr, "ticket_stream: a ticket read from a stream was written as %zu bytes that %s\n",
                 first.size(), second.empty() ? "do not read back" : "read back and write differently");
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzzsupport::SilenceLog(), true);
    (void)silenced;
    fuzzsupport::CGuardedInput guard;

    SETMULTIPAR_LIST rows(false);
    STICKET_BINSTREAM::Read(rows, data, size, false);
    rows.Table(true);

    for (bool merge : {false, true})
    {
        HSTICKET_ACCESS ticket = CreateTicket(nullptr);
        if (STICKET_BINSTREAM::Read(ticket, data, size, merge))
        {
            const std::string first = Written(ticket);
            HSTICKET_ACCESS copy = CreateTicket(nullptr);
            if (!STICKET_BINSTREAM::Read(copy, first.data(), first.size(), false))
                Fail(first, std::string());
            const std::string second = Written(copy);
            if (second != first)
                Fail(first, second);
            DestroyTicket(copy);
        }
        DestroyTicket(ticket);
    }
    return 0;
}
