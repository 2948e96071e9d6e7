/*
 * Turns job-server events into text and back. One field table per event kind drives both
 * directions: BuildEvent finds the kind by name and lets Build fill a record from "field=value"
 * words and store it in the Any, while EventLine tries the kinds in turn until Describe can
 * extract its type. Words that no table holds, such as repeated details and inks, go through the
 * kind's own readExtra and writeExtra. No state is kept between calls, because ForEachKind makes
 * the tables afresh.
 */
#include "EventText.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>

namespace Events = QvORB::AdapterEvents;

namespace
{
// Reads the whole text as a decimal integer within low..high. value is written even when the
// answer is false, so callers use it only after true.
bool ReadValue(const std::string& text, long long& value, long long low, long long high)
{
    // strtoll turns an empty text into 0 and stops at its terminating null, which the check below
    // would accept as a number.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // *end is the null only when everything was consumed: "12" passes, while "12x" stops at the x
    // and is refused.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// The limits of the member's own type are the range, so the cast below cannot lose digits: 40000
// is refused for a 16-bit signed member instead of wrapping to a negative number.
template <typename Integer>
bool ReadNumber(const std::string& text, Integer& number)
{
    long long value = 0;
    if (!ReadValue(text, value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()))
        return false;
    number = static_cast<Integer>(value);
    return true;
}

// Being no template, this overload is preferred for CORBA::Double members, so Number needs no
// separate variant for them. "1e999" is refused because strtod reports the overflow through errno.
bool ReadNumber(const std::string& text, CORBA::Double& number)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0';
}

// One row of a kind's table. set answers false for text that does not read as the member's type,
// and get gives text without the name, which Describe puts in front.
template <typename Event>
struct Field
{
    const char* name;
    std::function<bool(Event&, const std::string&)> set;
    std::function<std::string(const Event&)> get;
};

// Both lambdas capture the member pointer by value, as they outlive this call inside the returned
// Field.
template <typename Event, typename Member>
Field<Event> Number(const char* name, Member Event::*member)
{
    return {name,
            [member](Event& event, const std::string& text) { return ReadNumber(text, event.*member); },
            [member](const Event& event) {
                std::ostringstream text;
                // The unary plus promotes one-byte integers to int; the stream would otherwise
                // print them as characters.
                text << +(event.*member);
                return text.str();
            }};
}

// Only the exact words "true" and "false" are read, which are also the ones written; "1" or "True"
// is refused and leaves the member unchanged.
template <typename Event>
Field<Event> Flag(const char* name, CORBA::Boolean Event::*member)
{
    return {name,
            [member](Event& event, const std::string& text) {
                if (text != "true" && text != "false")
                    return false;
                event.*member = text == "true";
                return true;
            },
            [member](const Event& event) { return std::string(event.*member ? "true" : "false"); }};
}

// Any text is accepted, the empty one included, so "path=" sets an empty string. Assigning a const
// char* makes the CORBA string member take its own copy, so text may go away afterwards.
template <typename Event>
Field<Event> Text(const char* name, CORBA::String_member Event::*member)
{
    return {name,
            [member](Event& event, const std::string& text) {
                event.*member = text.c_str();
                return true;
            },
            [member](const Event& event) { return std::string((event.*member).in()); }};
}

// A kind's fields, and for the two kinds with repeated words the reading
// and writing of those.
template <typename Event>
struct Kind
{
    const char* name;
    CORBA::ULong type;
    std::vector<Field<Event>> fields;
    std::function<bool(Event&, const std::string& key, const std::string& value)> readExtra;
    std::function<std::string(const Event&)> writeExtra;
};

// With no readExtra, Build refuses every key outside this table; with no writeExtra, the line ends
// after the last field. The order of the rows is the order in which Describe writes them.
Kind<Events::RTLImport> RTLImportKind()
{
    using E = Events::RTLImport;
    return {"RTLImport",
            Events::EVENT_RTL_IMPORT,
            {Text("fileName", &E::fileName), Text("path", &E::path), Number("transactionId", &E::transactionId),
             Number("printQueueId", &E::printQueueId), Number("printImageId", &E::printImageId),
             Number("printComponentId", &E::printComponentId)},
            nullptr,
            nullptr};
}

Kind<Events::ImportStateChanged> ImportStateChangedKind()
{
    using E = Events::ImportStateChanged;
    return {"ImportStateChanged",
            Events::EVENT_IMPORT_STATE_CHANGED,
            {Number("stage", &E::stage), Number("status", &E::status), Number("transactionId", &E::transactionId),
             Number("jobId", &E::jobId)},
            nullptr,
            nullptr};
}

// The table is empty because neither part is a plain member of the event: both sit inside
// event.state, and the details repeat. So every word reaches read.
Kind<Events::PrinterStateChanged> PrinterStateChangedKind()
{
    using E = Events::PrinterStateChanged;
    auto read = [](E& event, const std::string& key, const std::string& value) {
        if (key == "detail")
        {
            // Each "detail" word lengthens the sequence by one and fills the new last slot, so the
            // texts keep the order of the words.
            auto& details = event.state.statusDetails;
            details.length(details.length() + 1);
            details[details.length() - 1] = value.c_str();
            return true;
        }
        CORBA::Long state = 0;
        // The range is checked on the integer before the cast to the enum, so "state=-1" or a
        // number above the last enumerator named here is refused. An unknown key ends here too,
        // and Build reports it as a bad field.
        if (key != "state" || !ReadNumber(value, state) || state < 0 || state > QvORB::Adapter::STATE_RESERVED_20)
            return false;
        event.state.state = static_cast<QvORB::Adapter::PrinterStateEnum>(state);
        return true;
    };
    // The state is written as its number, the form that read takes back.
    auto write = [](const E& event) {
        std::string text = " state=" + std::to_string(static_cast<int>(event.state.state));
        for (CORBA::ULong i = 0; i < event.state.statusDetails.length(); ++i)
            text += std::string(" detail=") + event.state.statusDetails[i].in();
        return text;
    };
    return {"PrinterStateChanged", Events::EVENT_PRINTER_STATE_CHANGED, {}, read, write};
}

Kind<Events::TicketStateChanged> TicketStateChangedKind()
{
    using E = Events::TicketStateChanged;
    return {"TicketStateChanged",
            Events::EVENT_TICKET_STATE_CHANGED,
            {Number("status", &E::status), Number("ticketId", &E::ticketId), Number("jobId", &E::jobId)},
            nullptr,
            nullptr};
}

Kind<Events::PrintingJobPercentageChanged> PercentageKind()
{
    using E = Events::PrintingJobPercentageChanged;
    return {"PrintingJobPercentageChanged",
            Events::EVENT_PRINTING_JOB_PERCENTAGE_CHANGED,
            {Number("jobId", &E::jobId), Text("jobName", &E::jobName), Number("percentComplete", &E::percentComplete),
             Number("totalPercentComplete", &E::totalPercentComplete), Number("copyCurrent", &E::copyCurrent),
             Number("copyTarget", &E::copyTarget)},
            nullptr,
            nullptr};
}

Kind<Events::PrintingImageComplete> ImageCompleteKind()
{
    using E = Events::PrintingImageComplete;
    // "ink=NAME:AMOUNT:UNITS" appends one ink and counts it.
    auto read = [](E& event, const std::string& key, const std::string& value) {
        const auto first = value.find(':');
        // Without a first colon this search starts at npos and finds nothing, so the one test of
        // second covers both missing colons. In "cyan:1.5:ml" first is 4 and second is 8, giving
        // the name "cyan", the amount "1.5" and the units "ml"; any further colon stays in the
        // units.
        const auto second = value.find(':', first == std::string::npos ? first : first + 1);
        if (key != "ink" || second == std::string::npos || event.inkCount < 0 ||
            event.inkCount >= static_cast<CORBA::Short>(Events::MAX_INK_USAGES))
            return false;
        // inkCount is the index of the next free slot here. It goes up only after the amount has
        // been read, and the test above keeps it inside the fixed array.
        auto& ink = event.inkUsages[event.inkCount];
        if (!ReadNumber(value.substr(first + 1, second - first - 1), ink.consumption))
            return false;
        ink.inkName = value.substr(0, first).c_str();
        ink.units = value.substr(second + 1).c_str();
        ++event.inkCount;
        return true;
    };
    auto write = [](const E& event) {
        std::ostringstream text;
        // inkCount can be set by its own word to more than the array holds, so the loop is capped
        // at the array's size.
        const CORBA::Short count = event.inkCount < Events::MAX_INK_USAGES ? event.inkCount : Events::MAX_INK_USAGES;
        for (CORBA::Short i = 0; i < count; ++i)
        {
            const auto& ink = event.inkUsages[i];
            text << " ink=" << ink.inkName.in() << ':' << ink.consumption << ':' << ink.units.in();
        }
        return text.str();
    };
    // inkCount is in the table as well as being counted by read, so EventLine writes it and a
    // given value can replace the count.
    return {"PrintingImageComplete",
            Events::EVENT_PRINTING_IMAGE_COMPLETE,
            {Number("jobId", &E::jobId),
             Text("jobName", &E::jobName),
             Number("printFunction", &E::printFunction),
             Number("copiesPrinted", &E::copiesPrinted),
             Number("totalCopies", &E::totalCopies),
             Flag("completed", &E::completed),
             Flag("canceled", &E::canceled),
             Flag("doubleSided", &E::doubleSided),
             Text("timeStarted", &E::timeStarted),
             Number("timeDuration", &E::timeDuration),
             Text("timeUnits", &E::timeUnits),
             Number("imageWidth", &E::imageWidth),
             Number("imageLength", &E::imageLength),
             Number("mediaLength", &E::mediaLength),
             Number("printsPerJob", &E::printsPerJob),
             Text("mediaName", &E::mediaName),
             Text("mediaIntegrationId", &E::mediaIntegrationId),
             Text("mediaType", &E::mediaType),
             Number("mediaWidth", &E::mediaWidth),
             Number("mediaHeight", &E::mediaHeight),
             Number("mediaGrade", &E::mediaGrade),
             Number("mediaOffset", &E::mediaOffset),
             Number("mediaPrinted", &E::mediaPrinted),
             Text("mediaUnits", &E::mediaUnits),
             Number("inkCount", &E::inkCount)},
            read,
            write};
}

Kind<Events::DataChanged> DataChangedKind()
{
    using E = Events::DataChanged;
    return {"DataChanged",
            Events::EVENT_DATA_CHANGED,
            {Number("id", &E::id), Text("integrationId", &E::integrationId), Number("category", &E::category),
             Number("changeType", &E::changeType), Text("key", &E::key), Text("value", &E::value)},
            nullptr,
            nullptr};
}

// Fills a record from the words and stores it in event only once all of them have been accepted;
// on failure event is untouched and error names the offending word or value.
template <typename Event>
bool Build(const Kind<Event>& kind, const std::vector<std::string>& words, CORBA::Any& event, std::string& error)
{
    // The braces matter: the ink reader counts up from the record's inkCount, which has to start
    // at zero.
    Event record{};
    // inkCount, when given, overrides the count of ink words wherever it
    // stands.
    std::vector<std::pair<const Field<Event>*, std::string>> assignments;
    for (const std::string& word : words)
    {
        // The word is split at its first equals sign, so "path=a=b" gives the key "path" and the
        // value "a=b".
        const auto equals = word.find('=');
        if (equals == std::string::npos)
        {
            error = "not a field=value word: " + word;
            return false;
        }
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        const Field<Event>* field = nullptr;
        for (const auto& candidate : kind.fields)
        {
            if (key == candidate.name)
                field = &candidate;
        }
        // Table fields wait for the second loop while extra words are applied at once. For
        // "inkCount=5 ink=cyan:1:ml" the ink therefore goes to slot 0 and inkCount becomes 5
        // afterwards. It also means that a bad field anywhere is reported before a bad value. The
        // stored pointers refer to kind.fields, which outlives the loop.
        if (field != nullptr)
            assignments.emplace_back(field, value);
        else if (!kind.readExtra || !kind.readExtra(record, key, value))
        {
            error = "bad field of " + std::string(kind.name) + ": " + word;
            return false;
        }
    }
    for (const auto& [field, value] : assignments)
    {
        if (!field->set(record, value))
        {
            error = "bad value of " + std::string(field->name) + ": " + value;
            return false;
        }
    }
    // Inserting by reference copies the record into the Any, so the local one can end here.
    event <<= record;
    return true;
}

// Answers false and leaves line alone when the Any holds another type.
template <typename Event>
bool Describe(const Kind<Event>& kind, const CORBA::Any& event, std::string& line)
{
    // The extracted pointer still belongs to the Any, so it is read here and not deleted.
    const Event* record = nullptr;
    if (!(event >>= record))
        return false;
    line = kind.name;
    for (const auto& field : kind.fields)
        line += std::string(" ") + field.name + "=" + field.get(*record);
    if (kind.writeExtra)
        line += kind.writeExtra(*record);
    return true;
}

// Runs visit on each kind until it answers true.
template <typename Visit>
bool ForEachKind(Visit&& visit)
{
    // The kinds are different types and cannot share one container, so visit has to be generic.
    // The chain stops at the first true, and each table lives just until its visit returns.
    return visit(RTLImportKind()) || visit(ImportStateChangedKind()) || visit(PrinterStateChangedKind()) ||
           visit(TicketStateChangedKind()) || visit(PercentageKind()) || visit(ImageCompleteKind()) ||
           visit(DataChangedKind());
}
} // namespace

bool BuildEvent(const std::string& kindName, const std::vector<std::string>& fields, CORBA::Any& event,
                CORBA::ULong& type, std::string& error)
{
    bool known = false;
    bool built = false;
    ForEachKind([&](const auto& kind) {
        if (kindName != kind.name)
            return false;
        // The visitor answers true once the name matches, even if Build fails. known then
        // separates a bad word, whose error Build has set, from an unknown kind, for which type
        // stays unset.
        known = true;
        built = Build(kind, fields, event, error);
        type = kind.type;
        return true;
    });
    if (!known)
        error = "unknown event kind: " + kindName;
    return built;
}

std::string EventLine(const CORBA::Any& event)
{
    std::string line = "unknown event";
    // The kind is recognised by the type inside the Any, not by a name; if none matches, line
    // keeps its initial text.
    ForEachKind([&](const auto& kind) { return Describe(kind, event, line); });
    return line;
}
