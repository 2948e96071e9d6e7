/*
 * Stores kept job events in an XML journal and reads them back. Events and marks are appended as
 * records under a root element that stays open, so adding one does not rewrite the file; Save
 * writes the whole set anew. Records carry a sequence number, by which an Applied mark takes its
 * event out again and a RowWritten mark sets its flag. Load replays the records in file order and
 * copes with a missing root end or a last record cut short. Writers and readers share the field
 * tables, so both use the same attribute names.
 */
#include "KeptJobEventFile.h"

#include "DamagedFile.h"
#include "PartialFile.h"
#include "StringUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Info = CDeviceJobEventInfo;
using Media = MediaInkInfo;
using Verification = CVerificationData;

// Each field of a record by its attribute name, one table per kind.
template <typename Owner, typename Value>
struct SField
{
    // The name is part of the file format: after a rename, a file written before would read back
    // with that field at its default.
    const char* name;
    Value Owner::*member;
};

// Writer and reader both go by these tables, so a field that is in none of them and not handled by
// hand is lost over a restart without any error.
const SField<Info, std::wstring> INFO_TEXTS[] = {
    {"JobID", &Info::strJobID},           {"JobPartID", &Info::strJobPartID},
    {"QueueEntryID", &Info::strQueueEntryID}, {"StatusMsg", &Info::strStatusMsg},
    {"ColorMode", &Info::strColorMode},   {"SenderID", &Info::strSenderID},
    {"Location", &Info::strLocation},     {"FamilyName", &Info::strFamilyName},
    {"PersonalID", &Info::strPersonalID}, {"Roles", &Info::strRoles},
    {"Shift", &Info::strShift},           {"CostCenterID", &Info::strCostCenterID}};
// The device job status is not listed: its "none" is -1, not 0, so WriteEvent and ReadEvent treat
// it apart.
const SField<Info, int32_t> INFO_NUMBERS[] = {
    {"PercentComplete", &Info::nPercentComplete},
    {"DeleteMachineJob", &Info::nDeleteMachineJob}, {"CopyCount", &Info::nCopyCount},
    {"TotalAmount", &Info::nTotalAmount},     {"GoodAmount", &Info::nGoodAmount},
    {"WasteAmount", &Info::nWasteAmount}};
const SField<Info, double> INFO_REALS[] = {{"ResolutionX", &Info::dResolutionX},
                                           {"ResolutionY", &Info::dResolutionY}};
const SField<Info, bool> INFO_FLAGS[] = {{"PrintingProgress", &Info::bPrintingProgress},
                                         {"JobEnded", &Info::bJobEnded},
                                         {"ReturnQueueEntry", &Info::bReturnQueueEntry},
                                         {"GangedJob", &Info::bGangedJob}};
const SField<Info, JDF::MyDate> INFO_DATES[] = {{"PrintStart", &Info::dtPrintStart},
                                                {"PrintEnd", &Info::dtPrintEnd},
                                                {"RipStart", &Info::dtRipStart},
                                                {"RipEnd", &Info::dtRipEnd}};

const SField<Media, std::wstring> MEDIA_TEXTS[] = {{"MediaName", &Media::strMediaName},
                                                   {"MediaType", &Media::strMediaType},
                                                   {"MediaProductID", &Media::strMediaProductID}};
const SField<Media, int32_t> MEDIA_NUMBERS[] = {{"MediaWidth", &Media::nMediaWidth},
                                                {"MediaHeight", &Media::nMediaHeight},
                                                {"MediaThickness", &Media::nMediaThickness},
                                                {"MediaUnit", &Media::nMediaUnit}};
const SField<Media, double> MEDIA_REALS[] = {
    {"SheetsPrinted", &Media::dSheetsPrinted}, {"PrintedArea", &Media::dPrintedArea},
    {"SheetsWasted", &Media::dSheetsWasted},   {"WasteArea", &Media::dWasteArea},
    {"PrintedLength", &Media::dPrintedLength}, {"WasteLength", &Media::dWasteLength}};

const SField<Verification, std::wstring> VERIFICATION_TEXTS[] = {
    {"Label1", &Verification::strLabel1},
    {"CharacterizationData1", &Verification::strCharacterizationData1},
    {"ComparisionMethod1", &Verification::strComparisionMethod1},
    {"DeltaEformat1", &Verification::strDeltaEformat1},
    {"Label2", &Verification::strLabel2},
    {"CharacterizationData2", &Verification::strCharacterizationData2},
    {"ComparisionMethod2", &Verification::strComparisionMethod2},
    {"DeltaEformat2", &Verification::strDeltaEformat2}};
const SField<Verification, wxArrayString> VERIFICATION_LISTS[] = {
    {"M1", &Verification::arrM1}, {"T1", &Verification::arrT1}, {"A1", &Verification::arrA1},
    {"M2", &Verification::arrM2}, {"T2", &Verification::arrT2}, {"A2", &Verification::arrA2}};

std::string Real(double value)
{
    // 17 significant digits bring any finite double back exactly: 0.1 is written as
    // 0.10000000000000001. The longest such text has 24 characters (sign, 17 digits, point,
    // exponent like e-308), so 32 bytes hold it.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

double ReadReal(const pugi::xml_attribute& attribute)
{
    return std::strtod(attribute.as_string("0"), nullptr);
}

std::string Utf8(const std::wstring& text)
{
    return StringUtils::UTF8FromUni(text);
}

std::wstring Wide(const char* utf8)
{
    return StringUtils::UniFromUTF8(utf8);
}

// Writers leave out values at their defaults (empty, 0, false), which the
// readers give a missing attribute, so the file stays small.
template <typename Owner, size_t N>
void WriteTexts(pugi::xml_node node, const Owner& owner, const SField<Owner, std::wstring> (&fields)[N])
{
    // pugixml copies the value on assignment, so the temporary UTF-8 string may go at the end of
    // the statement.
    for (const auto& field : fields)
        if (!(owner.*field.member).empty())
            node.append_attribute(field.name) = Utf8(owner.*field.member).c_str();
}

template <typename Owner, size_t N>
void ReadTexts(pugi::xml_node node, Owner& owner, const SField<Owner, std::wstring> (&fields)[N])
{
    for (const auto& field : fields)
        owner.*field.member = Wide(node.attribute(field.name).as_string());
}

template <typename Owner, size_t N>
void WriteNumbers(pugi::xml_node node, const Owner& owner, const SField<Owner, int32_t> (&fields)[N])
{
    for (const auto& field : fields)
        if (owner.*field.member != 0)
            node.append_attribute(field.name) = owner.*field.member;
}

template <typename Owner, size_t N>
void ReadNumbers(pugi::xml_node node, Owner& owner, const SField<Owner, int32_t> (&fields)[N])
{
    for (const auto& field : fields)
        owner.*field.member = node.attribute(field.name).as_int();
}

template <typename Owner, size_t N>
void WriteReals(pugi::xml_node node, const Owner& owner, const SField<Owner, double> (&fields)[N])
{
    for (const auto& field : fields)
        if (owner.*field.member != 0)
            node.append_attribute(field.name) = Real(owner.*field.member).c_str();
}

template <typename Owner, size_t N>
void ReadReals(pugi::xml_node node, Owner& owner, const SField<Owner, double> (&fields)[N])
{
    for (const auto& field : fields)
        owner.*field.member = ReadReal(node.attribute(field.name));
}

void WriteMedia(pugi::xml_node node, const Media& media)
{
    WriteTexts(node, media, MEDIA_TEXTS);
    WriteNumbers(node, media, MEDIA_NUMBERS);
    WriteReals(node, media, MEDIA_REALS);
    // A count below 0 is written too, while the loop then adds no Ink: -1 comes back as -1 from
    // the attribute alone.
    if (media.GetInkCount() != 0)
        node.append_attribute("InkCount") = media.GetInkCount();
    for (int ink = 0; ink < media.GetInkCount(); ++ink)
    {
        pugi::xml_node element = node.append_child("Ink");
        element.append_attribute("Name") = Utf8(media.pInks[ink].strName).c_str();
        element.append_attribute("Consumption") = Real(media.pInks[ink].dConsumption).c_str();
        element.append_attribute("Wastage") = Real(media.pInks[ink].dWastage).c_str();
    }
}

void ReadMedia(pugi::xml_node node, Media& media)
{
    ReadTexts(node, media, MEDIA_TEXTS);
    ReadNumbers(node, media, MEDIA_NUMBERS);
    ReadReals(node, media, MEDIA_REALS);
    // The Ink elements found decide the size, not the attribute, so the index below stays within
    // the count set: InkCount 5 with two Ink elements gives 2. SetInkCount has to come before
    // pInks is filled.
    int count = 0;
    for (pugi::xml_node element = node.child("Ink"); element; element = element.next_sibling("Ink"))
        ++count;
    // The count as written (it may be 0 or below without inks).
    media.SetInkCount(count > 0 ? count : node.attribute("InkCount").as_int());
    int ink = 0;
    for (pugi::xml_node element = node.child("Ink"); element; element = element.next_sibling("Ink"), ++ink)
    {
        media.pInks[ink].strName = Wide(element.attribute("Name").as_string());
        media.pInks[ink].dConsumption = ReadReal(element.attribute("Consumption"));
        media.pInks[ink].dWastage = ReadReal(element.attribute("Wastage"));
    }
}

void WriteVerification(pugi::xml_node node, const Verification& verification)
{
    if (verification.nResultMask != 0)
        node.append_attribute("ResultMask") = verification.nResultMask;
    if (verification.bPassed)
        node.append_attribute("Passed") = true;
    WriteTexts(node, verification, VERIFICATION_TEXTS);
    // An empty list gets no element. An empty string within a list still gets its Value, so the
    // values after it keep their positions.
    for (const auto& field : VERIFICATION_LISTS)
    {
        const wxArrayString& values = verification.*field.member;
        if (values.IsEmpty())
            continue;
        pugi::xml_node list = node.append_child("List");
        list.append_attribute("Name") = field.name;
        for (const wxString& value : values)
            list.append_child("Value").text() = value.utf8_str().data();
    }
}

void ReadVerification(pugi::xml_node node, Verification& verification)
{
    verification.nResultMask = node.attribute("ResultMask").as_uint();
    verification.bPassed = node.attribute("Passed").as_bool();
    ReadTexts(node, verification, VERIFICATION_TEXTS);
    for (const auto& field : VERIFICATION_LISTS)
    {
        wxArrayString& values = verification.*field.member;
        // A list not found is a null node, whose child is null as well, so the loop adds nothing.
        // Values are appended, so the record passed in must be a fresh one.
        pugi::xml_node list = node.find_child_by_attribute("List", "Name", field.name);
        for (pugi::xml_node value = list.child("Value"); value; value = value.next_sibling("Value"))
            values.Add(wxString::FromUTF8(value.text().as_string()));
    }
}

void WriteGanged(pugi::xml_node node, const CDeviceGangedJobInfo& ganged)
{
    if (!ganged.strName.empty())
        node.append_attribute("Name") = Utf8(ganged.strName).c_str();
    if (ganged.dRemainingFraction != 0)
        node.append_attribute("RemainingFraction") = Real(ganged.dRemainingFraction).c_str();
    // Parts are written even with fraction 0: the queue entry id alone says that the entry belongs
    // to the gang.
    for (const auto& part : ganged.mapPartFractions)
    {
        pugi::xml_node element = node.append_child("Part");
        element.append_attribute("QueueEntryID") = Utf8(part.first).c_str();
        element.append_attribute("Fraction") = Real(part.second).c_str();
    }
}

void ReadGanged(pugi::xml_node node, CDeviceGangedJobInfo& ganged)
{
    ganged.strName = Wide(node.attribute("Name").as_string());
    ganged.dRemainingFraction = ReadReal(node.attribute("RemainingFraction"));
    for (pugi::xml_node element = node.child("Part"); element; element = element.next_sibling("Part"))
        ganged.mapPartFractions[Wide(element.attribute("QueueEntryID").as_string())] =
            ReadReal(element.attribute("Fraction"));
}

void WriteEvent(pugi::xml_node node, const SKeptJobEvent& event)
{
    const Info& info = event.record;
    node.append_attribute("Type") = event.type;
    node.append_attribute("RowWritten") = event.rowWritten;
    // The status always: -1 (none) is not its reader's default.
    node.append_attribute("Status") = info.nDeviceJobStatus;
    WriteTexts(node, info, INFO_TEXTS);
    WriteNumbers(node, info, INFO_NUMBERS);
    WriteReals(node, info, INFO_REALS);
    for (const auto& field : INFO_FLAGS)
        if (info.*field.member)
            node.append_attribute(field.name) = true;
    for (const auto& field : INFO_DATES)
        if ((info.*field.member).GetSecondsSince1970() != 0)
            node.append_attribute(field.name) = static_cast<long long>((info.*field.member).GetSecondsSince1970());
    // A pugixml node is a handle, so passing the new child by value still fills this document.
    WriteMedia(node.append_child("Media"), info.mediaInkInfo);
    WriteVerification(node.append_child("Verification"), info.verificationData);
    WriteGanged(node.append_child("Ganged"), info.gangedJobInfo);
    for (const char* part : {"Media", "Verification", "Ganged"})
    {
        // Drops the parts that got nothing written into them. ReadEvent then reads from a null
        // node, which gives the defaults.
        pugi::xml_node child = node.child(part);
        if (!child.first_attribute() && !child.first_child())
            node.remove_child(child);
    }
}

SKeptJobEvent ReadEvent(pugi::xml_node node)
{
    SKeptJobEvent event;
    Info& info = event.record;
    // The type is not checked here. One that MakeHandler has no case for yields no handler, which
    // ApplyKeptEvents reports as done.
    event.type = node.attribute("Type").as_int();
    event.rowWritten = node.attribute("RowWritten").as_bool();
    ReadTexts(node, info, INFO_TEXTS);
    // A missing status has to stay below 0, which UpdatTicket takes as no status; 0 would be
    // written to the ticket.
    info.nDeviceJobStatus = node.attribute("Status").as_int(-1);
    ReadNumbers(node, info, INFO_NUMBERS);
    ReadReals(node, info, INFO_REALS);
    for (const auto& field : INFO_FLAGS)
        info.*field.member = node.attribute(field.name).as_bool();
    for (const auto& field : INFO_DATES)
        info.*field.member = JDF::MyDate(static_cast<time_t>(node.attribute(field.name).as_llong()));
    ReadMedia(node.child("Media"), info.mediaInkInfo);
    ReadVerification(node.child("Verification"), info.verificationData);
    ReadGanged(node.child("Ganged"), info.gangedJobInfo);
    return event;
}

// Collects what pugixml writes.
struct SText : pugi::xml_writer
{
    std::string text;
    // pugixml may hand over its output in several pieces, hence the append.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

const char* const ROOT = "KeptJobEvents";
// Opens the root without closing it, so that records can be added at the end; Load supplies
// CLOSING in memory. All three constants must name the same element.
const std::string HEADER = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeptJobEvents>\n";
const char* const CLOSING = "</KeptJobEvents>";

// One record of the journal on a line of its own.
std::string RecordLine(const pugi::xml_node& record)
{
    SText text;
    // Raw format adds no indentation or line breaks of its own; the one line end is added below.
    record.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.text + "\n";
}

std::string EventLine(uint64_t seq, const SKeptJobEvent& event)
{
    pugi::xml_document document;
    pugi::xml_node node = document.append_child("Event");
    node.append_attribute("Seq") = static_cast<unsigned long long>(seq);
    WriteEvent(node, event);
    return RecordLine(node);
}

std::string MarkLine(const char* name, uint64_t seq)
{
    pugi::xml_document document;
    pugi::xml_node node = document.append_child(name);
    node.append_attribute("Seq") = static_cast<unsigned long long>(seq);
    return RecordLine(node);
}

// Appends the line to the journal (begun when empty) and, when asked,
// flushes it to the disk.
bool AppendLine(const std::string& path, const std::string& line, bool flush)
{
    // O_APPEND puts the bytes at the end whatever the file position is. A new file can be read and
    // written by its owner only.
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    // An end offset of 0 means a new or empty file, where the header goes out in front of the
    // first record; any other offset gets the line alone.
    const std::string text = lseek(file, 0, SEEK_END) == 0 ? HEADER + line : line;
    size_t written = 0;
    while (written < text.size())
    {
        // A write may take just part of the text, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other error, or 0 bytes, ends it.
        const ssize_t part = write(file, text.data() + written, text.size() - written);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        written += static_cast<size_t>(part);
    }
    // The flush is tried only after the whole text was written, and its failure counts as a failed
    // append.
    const bool whole = written == text.size() && (!flush || fdatasync(file) == 0);
    // close stands first so that the descriptor is released even when the write failed.
    return close(file) == 0 && whole;
}

// Applies one record of the journal to the events read so far.
void ReadRecord(pugi::xml_node node, KeptJobEventFile::KeptEvents& events, uint64_t& lastSeq)
{
    // An Event without Seq takes the number after the highest so far: three of them at the start
    // of a file become 1, 2 and 3. A mark without Seq gets 0, which lies below any number given
    // this way.
    const std::string name = node.name();
    // A file of the earlier form numbers none of its events.
    const uint64_t seq = node.attribute("Seq").as_ullong(name == "Event" ? lastSeq + 1 : 0);
    // With events 1, 2 and 3, Applied 2 leaves 1 and 3; a mark for an unknown number changes
    // nothing. The count check for RowWritten is needed because the index operator would create an
    // empty event. Records of any other name are passed over.
    if (name == "Event")
    {
        events[seq] = ReadEvent(node);
        // The maximum keeps a lower number later in the file from setting the count back, which
        // would give a number out twice.
        lastSeq = std::max(lastSeq, seq);
    }
    else if (name == "Applied")
        events.erase(seq);
    else if (name == "RowWritten" && events.count(seq) > 0)
        events[seq].rowWritten = true;
}
} // namespace

namespace KeptJobEventFile
{
bool Save(const std::string& path, const KeptEvents& events)
{
    // Only the events passed in are written, under their old numbers. Applied marks are no longer
    // needed, and a RowWritten mark becomes the attribute of its event. The root stays open here
    // too, so appends can follow.
    std::string text = HEADER;
    for (const auto& [seq, event] : events)
        text += EventLine(seq, event);
    CPartialFile file(path, 0600);
    return file.Write(text.data(), text.size()) && file.Commit();
}

bool AppendEvent(const std::string& path, uint64_t seq, const SKeptJobEvent& event)
{
    // Flushed, so that true means the event is on the disk and the caller may rely on it.
    return AppendLine(path, EventLine(seq, event), true);
}

bool AppendApplied(const std::string& path, uint64_t seq)
{
    // Not flushed: if the mark is lost in a power failure, the event comes back on the next Load
    // and is applied again, but no event is lost. Flush can bring many such marks to the disk at
    // once.
    return AppendLine(path, MarkLine("Applied", seq), false);
}

bool AppendRowWritten(const std::string& path, uint64_t seq)
{
    // Flushed, because the flag makes UpdateAndReadTicket skip the write to the ticket; without
    // the mark a restart would write that status again.
    return AppendLine(path, MarkLine("RowWritten", seq), true);
}

bool Flush(const std::string& path)
{
    // Opened without O_CREAT, so an absent journal returns false instead of leaving an empty file.
    // The sync also covers what earlier appends wrote through descriptors closed since.
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool flushed = fdatasync(file) == 0;
    return close(file) == 0 && flushed;
}

bool Load(const std::string& path, KeptEvents& events, std::string* error)
{
    // What the caller had in the map is dropped in every case; an absent file is a success with no
    // events.
    events.clear();
    std::string text;
    std::string why;
    const EOwnFileRead read = ReadOwnFile(path, text, why);
    if (read == OWN_FILE_ABSENT)
        return true;
    pugi::xml_document document;
    pugi::xml_parse_result parsed;
    if (read == OWN_FILE_READ)
    {
        // A file with a closed root passes this first try. An open journal fails it for lack of
        // the end tag, gets CLOSING added and is parsed once more. load_buffer works on a copy, so
        // text stays as it was and the offsets used below fit it.
        parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        // A journal stays open: its root ends after its last record.
        if (!parsed || !document.child(ROOT))
        {
            text += CLOSING;
            parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        }
        why = parsed ? "no KeptJobEvents element" : parsed.description();
    }
    pugi::xml_node root = document.child(ROOT);
    // Needs all three: the file read, the parse passed and the root found. If the read failed, the
    // document is empty and the loop below has nothing to visit.
    const bool whole = read == OWN_FILE_READ && parsed && root;
    uint64_t lastSeq = 0;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling())
    {
        // The parser stops at its first error, so only the last node can be incomplete; it counts
        // only if its end comes before that error. With three events and the third cut short, the
        // first two are loaded and the result is false.
        if (!whole && !node.next_sibling() &&
            !XmlElementEndsBefore(text, node.offset_debug(), parsed.offset, node.name()))
            break;
        ReadRecord(node, events, lastSeq);
    }
    // The events read up to the damage stay in the map even though false is returned.
    if (!whole && error)
        *error = why;
    return whole;
}
} // namespace KeptJobEventFile
