// XML ticket files: the reader over the input, then a ticket file holding
// the input loaded, changed, saved and loaded again. The values read back
// must be the values that were saved, also when the first file was damaged.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "XmlTicketReader.h"
#include "ticket/TicketAccessApi.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Turns a value into text so that saved and loaded values compare as strings. The type decides how
// the pointer is read; for a type not listed the text is "?", so only its key, type and position
// are compared.
std::string Describe(PARAM_TYPE type, const void* value)
{
    if (value == nullptr)
        return "none";
    char text[64];
    switch (type)
    {
    case PT_INT:
        return std::to_string(*static_cast<const int*>(value));
    case PT_U32:
        return std::to_string(*static_cast<const unsigned int*>(value));
    case PT_I64:
        return std::to_string(*static_cast<const long long*>(value));
    case PT_U64:
        return std::to_string(*static_cast<const unsigned long long*>(value));
    case PT_DOUBLE:
    {
        const double number = *static_cast<const double*>(value);
        // One text for NaNs of any sign or payload, so that a NaN read back matches the one saved.
        if (std::isnan(number))
            return "nan";
        // Hexadecimal notation is exact, so a difference in the last bit shows; 0.5 becomes
        // "0x1p-1".
        std::snprintf(text, sizeof text, "%a", number);
        return text;
    }
    case PT_STRING:
        return static_cast<const char*>(value);
    case PT_BINSTRING:
    {
        // The length comes from size, so zero bytes inside the value are kept, while a PT_STRING
        // ends at its first one.
        const auto* bytes = static_cast<const BIN_STRING*>(value);
        return std::string(reinterpret_cast<const char*>(bytes->adr), bytes->size);
    }
    default:
        return "?";
    }
}

// Called by WalkParameter for the values of a ticket; context is the vector that Values passes in.
// Each call adds one line of key, type, position and value, so a value that moved or changed its
// type differs too.
bool Collect(void* context, KEY key, PARAM_TYPE type, const void* value, int pos)
{
    auto& values = *static_cast<std::vector<std::string>*>(context);
    values.push_back(std::string(key) + "|" + std::to_string(type) + "|" + std::to_string(pos) + "|" +
                     Describe(type, value));
    return true;
}

std::vector<std::string> Values(const STICKET_READ& ticket)
{
    std::vector<std::string> values;
    ticket.WalkParameter(&Collect, &values);
    return values;
}

// Prints each value up to its first zero byte, so two lists that differ can look alike here.
[[noreturn]] void Fail(const std::vector<std::string>& saved, const std::vector<std::string>& loaded)
{
    std::fprintf(stderr, "ticket_file: the values loaded again differ from the values saved\nsaved:\n");
    for (const std::string& value : saved)
        std::fprintf(stderr, "  %s\n", value.c_str());
    std::fprintf(stderr, "loaded:\n");
    for (const std::string& value : loaded)
        std::fprintf(stderr, "  %s\n", value.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser silences the log once per process, at the first input.
    static const bool silenced = (fuzzsupport::SilenceLog(), true);
    (void)silenced;
    fuzzsupport::CGuardedInput guard;

    // Counts the values the reader reports; the count is stored in the ticket below, so the value
    // set there depends on the input.
    size_t count = 0;
    ReadXmlTicket(reinterpret_cast<const char*>(data), size,
                  [&count](const std::string&, const XMLTICKET_VALUE&) { ++count; });

    const std::string file = fuzzsupport::WorkFolder() + "/ticket.xml";
    // The temporary stream ends with this statement, which flushes and closes the file before
    // CreateTicket gets its path.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<std::string> saved;
    {
        HSTICKET_ACCESS ticket = CreateTicket(file.c_str());
        const STICKET_MODIFY& values = *static_cast<const STICKET_MODIFY*>(ticket);
        values.SetParameter("Fuzz/Saved", static_cast<int>(count));
        // Read while the ticket still exists; the strings outlive DestroyTicket. The second ticket
        // is created from the same path only after the first is destroyed.
        saved = Values(values);
        DestroyTicket(ticket);
    }
    std::vector<std::string> loaded;
    {
        HSTICKET_ACCESS ticket = CreateTicket(file.c_str());
        loaded = Values(*static_cast<const STICKET_READ*>(ticket));
        DestroyTicket(ticket);
    }
    // Compares line by line, so the order in which the values are walked has to match as well.
    if (loaded != saved)
        Fail(saved, loaded);
    // Not reached after a mismatch, as Fail aborts.
    fuzzsupport::EmptyFolder(fuzzsupport::WorkFolder());
    return 0;
}
