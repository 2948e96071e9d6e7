// The container operation stream reader ("MTICKET_1"): every record of any
// input is parsed, and its option read both as a single-ticket stream and
// as a key list. The keys of a list must lie inside the input, each with
// its end.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "SetMultiParList.h"
#include "ticket/ContainerBinStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

bool Inside(const char* key, const uint8_t* data, size_t size)
{
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    return key >= begin && key < end && std::memchr(key, '\0', static_cast<size_t>(end - key)) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzzsupport::SilenceLog(), true);
    (void)silenced;
    fuzzsupport::CGuardedInput guard;

    MTICKET_BINSTREAM::Detect(data, size);
    MTICKET_BINSTREAM::Read reader(data, size, size % 2 == 0);
    TICKET_TYPE type = 0;
    TICKET_ID id = 0;
    TICKET_OP op = STICKET_OP_NOP;
    SETMULTIPAR_LIST rows(false);
    while (reader.ParseOperation(type, id, op) == MTICKET_BINSTREAM::eGetTicketOK)
    {
        reader.GetSetMultipar(rows);
        const KEY* keys = nullptr;
        if (reader.GetPartialTable(keys) != MTICKET_BINSTREAM::eGetTicketOK)
            continue;
        for (const KEY* key = keys; key != nullptr && *key != nullptr; ++key)
            if (!Inside(*key, data, size))
            {
                std::fprintf(stderr, "container_stream: a key of a key list lies outside the input\n");
                std::abort();
            }
    }
    return 0;
}
