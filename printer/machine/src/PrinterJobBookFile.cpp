// The printer job book's file: one Job element per printer job with
// something to keep, its consumption as a Consumption element with one Ink
// per ink of the totals and one Image per image printed (Wasted on the
// images that count as wastage), one End element per entry's end not yet
// confirmed, with the consumption of all its jobs, and one Load element per
// entry whose load is under way.
//
//   <PrinterJobs>
//     <Job Id="7" Entry="Q7" OnPrinter="1" Imported="1" Active="1" Percent="50"
//          Outcome="0" Status="-1" StatusText="">
//       <Consumption Canceled="0" InkCount="4" CopiesPrinted="1" ...>
//         <Ink Name="Cyan" Units="ml" Consumed="0" Wasted="0"/>
//         <Image MediaPrinted="7.5" MediaLength="20" Duration="30"
//                Started="2026-12-14 10:00:01" Inks="0.25 0.5 0.75 1"/>
//         <Wasted Media="7.5" Inks="0.25 0.5 0.75 1"/>
//       </Consumption>
//     </Job>
//     <End Number="3" Entry="Q6" Outcome="1" Status="11" StatusText="Printed"
//          Jobs="2" CutShort="0">
//       <Consumption .../>
//     </End>
//     <Load Entry="Q8"/>
//   </PrinterJobs>

#include "PrinterJobBook.h"

#include "DamagedFile.h"
#include "Logger.h"
#include "PartialFile.h"
#include "StringUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace
{
std::string Number(double value)
{
    // Seventeen significant digits bring a double back exactly when it is read again; 0.1 is
    // written as 0.10000000000000001. The longest such text, with sign and exponent, fits the 32
    // characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Numbers(const std::vector<double>& values)
{
    std::string text;
    for (double value : values)
        text += (text.empty() ? "" : " ") + Number(value);
    return text;
}

std::vector<double> ReadNumbers(const char* text)
{
    std::vector<double> values;
    std::istringstream stream(text);
    double value = 0.0;
    // Stops at the first thing that is not a number; an empty text gives an empty list, the
    // counterpart of Numbers.
    while (stream >> value)
        values.push_back(value);
    return values;
}

std::string Utf8(const std::wstring& text)
{
    return StringUtils::UTF8FromUni(text);
}

std::wstring Wide(const char* utf8)
{
    return StringUtils::UniFromUTF8(utf8);
}

// Whether the record holds anything a fresh one would not.
bool WorthKeeping(const CPrinterJobBook::SJob& job)
{
    return !job.onPrinter || job.imported || job.active > 0 || job.percent > 0 ||
           job.outcome != CPrinterJobBook::NOT_ENDED || !job.consumption.mediaPrinted.empty();
}

void WriteConsumption(pugi::xml_node node, const InkMediaData& record)
{
    node.append_attribute("Canceled") = record.canceled;
    node.append_attribute("InkCount") = record.inkCount;
    node.append_attribute("CopiesPrinted") = record.copiesPrinted;
    node.append_attribute("TotalCopies") = record.totalCopies;
    node.append_attribute("PrintsPerJob") = record.printsPerJob;
    node.append_attribute("MediaName") = record.mediaName.c_str();
    node.append_attribute("MediaType") = record.mediaType.c_str();
    node.append_attribute("MediaWidth") = Number(record.mediaWidth).c_str();
    node.append_attribute("MediaHeight") = Number(record.mediaHeight).c_str();
    node.append_attribute("MediaGrade") = Number(record.mediaGrade).c_str();
    node.append_attribute("MediaUnits") = record.mediaUnits.c_str();
    node.append_attribute("MediaIntegrationId") = record.mediaIntegrationId.c_str();
    node.append_attribute("CanceledMediaLength") = Number(record.canceledMediaLength).c_str();
    const InkMediaData::INK& consumed = record.inkConsumptionTotal;
    const InkMediaData::INK& wasted = record.inkWastageTotal;
    // Ends at the shortest of the four lists, so no index runs past one. The wastage list's own
    // names and units are not written, since ReadConsumption gives both totals the names and units
    // of the Ink element.
    for (size_t ink = 0; ink < consumed.names.size() && ink < consumed.units.size() && ink < consumed.values.size() &&
                         ink < wasted.values.size();
         ++ink)
    {
        pugi::xml_node element = node.append_child("Ink");
        element.append_attribute("Name") = consumed.names[ink].c_str();
        element.append_attribute("Units") = consumed.units[ink].c_str();
        element.append_attribute("Consumed") = Number(consumed.values[ink]).c_str();
        element.append_attribute("Wasted") = Number(wasted.values[ink]).c_str();
    }
    // mediaPrinted decides how many images there are; the other lists may be shorter. With three
    // images and two lengths the third element has no MediaLength, which is read back as 0.
    for (size_t image = 0; image < record.mediaPrinted.size(); ++image)
    {
        pugi::xml_node element = node.append_child("Image");
        element.append_attribute("MediaPrinted") = Number(record.mediaPrinted[image]).c_str();
        if (image < record.mediaLengths.size())
            element.append_attribute("MediaLength") = Number(record.mediaLengths[image]).c_str();
        if (image < record.timeDurations.size())
            element.append_attribute("Duration") = Number(record.timeDurations[image]).c_str();
        if (image < record.startTimes.size())
            element.append_attribute("Started") = record.startTimes[image].c_str();
        // Of an image's inks only the values are written; names and units come back empty.
        if (image < record.imageInkConsumption.size())
            element.append_attribute("Inks") = Numbers(record.imageInkConsumption[image].values).c_str();
    }
    // Wastage has its own list and its own index, so a Wasted element does not tell which Image it
    // belongs to.
    for (size_t image = 0; image < record.imageMediaWastage.size(); ++image)
    {
        pugi::xml_node element = node.append_child("Wasted");
        element.append_attribute("Media") = Number(record.imageMediaWastage[image]).c_str();
        if (image < record.imageInkWastage.size())
            element.append_attribute("Inks") = Numbers(record.imageInkWastage[image].values).c_str();
    }
}

// A missing attribute reads as 0, false or empty, and a null node gives an empty record, as
// pugixml allows both; so a job without a Consumption element loads too.
InkMediaData ReadConsumption(pugi::xml_node node)
{
    InkMediaData record;
    record.canceled = node.attribute("Canceled").as_bool();
    record.inkCount = node.attribute("InkCount").as_int();
    record.copiesPrinted = node.attribute("CopiesPrinted").as_int();
    record.totalCopies = node.attribute("TotalCopies").as_int();
    record.printsPerJob = static_cast<int16_t>(node.attribute("PrintsPerJob").as_int());
    record.mediaName = node.attribute("MediaName").as_string();
    record.mediaType = node.attribute("MediaType").as_string();
    record.mediaWidth = node.attribute("MediaWidth").as_double();
    record.mediaHeight = node.attribute("MediaHeight").as_double();
    record.mediaGrade = node.attribute("MediaGrade").as_double();
    record.mediaUnits = node.attribute("MediaUnits").as_string();
    record.mediaIntegrationId = node.attribute("MediaIntegrationId").as_string();
    record.canceledMediaLength = node.attribute("CanceledMediaLength").as_double();
    for (pugi::xml_node ink : node.children("Ink"))
    {
        for (InkMediaData::INK* total : {&record.inkConsumptionTotal, &record.inkWastageTotal})
        {
            total->names.push_back(ink.attribute("Name").as_string());
            total->units.push_back(ink.attribute("Units").as_string());
        }
        record.inkConsumptionTotal.values.push_back(ink.attribute("Consumed").as_double());
        record.inkWastageTotal.values.push_back(ink.attribute("Wasted").as_double());
    }
    for (pugi::xml_node image : node.children("Image"))
    {
        // These five lists grow together, so after a load they have equal length even where the
        // written ones had not.
        record.mediaPrinted.push_back(image.attribute("MediaPrinted").as_double());
        record.mediaLengths.push_back(image.attribute("MediaLength").as_double());
        record.timeDurations.push_back(image.attribute("Duration").as_double());
        record.startTimes.push_back(image.attribute("Started").as_string());
        InkMediaData::INK inks;
        inks.values = ReadNumbers(image.attribute("Inks").as_string());
        record.imageInkConsumption.push_back(inks);
    }
    for (pugi::xml_node wasted : node.children("Wasted"))
    {
        record.imageMediaWastage.push_back(wasted.attribute("Media").as_double());
        InkMediaData::INK inks;
        inks.values = ReadNumbers(wasted.attribute("Inks").as_string());
        record.imageInkWastage.push_back(inks);
    }
    return record;
}

// An in-memory writer for pugixml.
class CTextWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

const char* const INDENT = "  ";

// An element as the whole file's text holds it.
std::string ElementText(pugi::xml_node element)
{
    CTextWriter writer;
    // Depth 1 indents the element as a child of the root, which lets Text join such pieces without
    // printing them again.
    element.print(writer, INDENT, pugi::format_default, pugi::encoding_auto, 1);
    return std::move(writer.text);
}

// The Job element of a record as the whole file's text holds it.
std::string JobText(int16_t id, const CPrinterJobBook::SJob& job)
{
    // Owns the element, so it must live until the text has been made.
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("Job");
    element.append_attribute("Id") = id;
    element.append_attribute("Entry") = Utf8(job.entry).c_str();
    element.append_attribute("OnPrinter") = job.onPrinter;
    element.append_attribute("Imported") = job.imported;
    element.append_attribute("Active") = job.active;
    element.append_attribute("Percent") = job.percent;
    element.append_attribute("Outcome") = static_cast<int>(job.outcome);
    element.append_attribute("Status") = job.status;
    element.append_attribute("StatusText") = Utf8(job.statusText).c_str();
    WriteConsumption(element.append_child("Consumption"), job.consumption);
    return ElementText(element);
}

// The End element of an unconfirmed end.
std::string EndText(const CPrinterJobBook::SEntryEnd& end)
{
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("End");
    element.append_attribute("Number") = static_cast<unsigned long long>(end.number);
    element.append_attribute("Entry") = Utf8(end.entry).c_str();
    element.append_attribute("Outcome") = static_cast<int>(end.outcome);
    element.append_attribute("Status") = end.status;
    element.append_attribute("StatusText") = Utf8(end.statusText).c_str();
    element.append_attribute("Jobs") = end.jobs;
    element.append_attribute("CutShort") = end.cutShort;
    WriteConsumption(element.append_child("Consumption"), end.consumption);
    return ElementText(element);
}

CPrinterJobBook::EOutcome ReadOutcome(pugi::xml_node element)
{
    const int outcome = element.attribute("Outcome").as_int();
    // A number outside the enum's range, as from a damaged file, counts as not ended instead of
    // being cast to a value the enum lacks.
    return outcome > CPrinterJobBook::NOT_ENDED && outcome <= CPrinterJobBook::FAILED
               ? static_cast<CPrinterJobBook::EOutcome>(outcome)
               : CPrinterJobBook::NOT_ENDED;
}
} // namespace

// Fills the book from its file. An absent file is a fresh start; one that parses only in part
// still yields the elements before the damage. A file that is not whole, or could not be read, is
// then set aside.
void CPrinterJobBook::Load()
{
    // The path as the machine object made it, byte by byte.
    const std::string path = StringUtils::stringFromwstring(m_path);
    std::string text;
    std::string error;
    const EOwnFileRead read = ReadOwnFile(path, text, error);
    if (read == OWN_FILE_ABSENT)
        return;
    pugi::xml_document document;
    pugi::xml_parse_result parsed;
    if (read == OWN_FILE_READ)
    {
        parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        // Used only if the file turns out not to be whole: a parse without error then means that
        // the root element is missing.
        error = parsed ? "no PrinterJobs element" : parsed.description();
    }
    const pugi::xml_node root = document.child("PrinterJobs");
    const bool whole = read == OWN_FILE_READ && parsed && root;
    for (pugi::xml_node element : root.children())
    {
        // pugixml keeps what it parsed before an error, and the last element may be cut off
        // inside, while one with a sibling after it was complete. The last is taken only if it
        // ends before the error's offset: with Job 7 complete and Job 8 cut short, 7 is loaded and
        // 8 is left out.
        if (!whole && !element.next_sibling() &&
            !XmlElementEndsBefore(text, element.offset_debug(), parsed.offset, element.name()))
            break;
        if (std::strcmp(element.name(), "Job") == 0)
            LoadJob(element);
        else if (std::strcmp(element.name(), "End") == 0)
            LoadEnd(element);
        else if (std::strcmp(element.name(), "Load") == 0)
            m_loads.insert(Wide(element.attribute("Entry").as_string()));
    }
    if (!whole)
        SetDamagedFileAside(path, error);
}

void CPrinterJobBook::LoadJob(pugi::xml_node element)
{
    const auto id = static_cast<int16_t>(element.attribute("Id").as_int());
    SJob& job = m_jobs[id];
    job.entry = Wide(element.attribute("Entry").as_string());
    // Without the attribute the job counts as still on the printer, so TakeEntryEnd keeps its
    // record.
    job.onPrinter = element.attribute("OnPrinter").as_bool(true);
    job.imported = element.attribute("Imported").as_bool();
    // A negative count would make PrintingEnded refuse an end after a real begin: from -1, one
    // begin gives only 0.
    job.active = std::max(element.attribute("Active").as_int(), 0);
    job.percent = std::clamp(element.attribute("Percent").as_int(), 0, 100);
    job.outcome = ReadOutcome(element);
    job.status = element.attribute("Status").as_int(-1);
    job.statusText = Wide(element.attribute("StatusText").as_string());
    job.consumption = ReadConsumption(element.child("Consumption"));
    // Makes the element's text anew, or the next save would leave the job out.
    NoteJob(id);
}

void CPrinterJobBook::LoadEnd(pugi::xml_node element)
{
    SEntryEnd end;
    end.number = element.attribute("Number").as_ullong();
    end.entry = Wide(element.attribute("Entry").as_string());
    // Number 0 is also what a missing attribute gives; ends without a number of their own could
    // not be told apart when one is confirmed.
    if (end.number == 0 || end.entry.empty())
        return;
    end.outcome = ReadOutcome(element);
    end.status = element.attribute("Status").as_int(-1);
    end.statusText = Wide(element.attribute("StatusText").as_string());
    end.jobs = std::max(element.attribute("Jobs").as_int(), 0);
    end.cutShort = element.attribute("CutShort").as_bool();
    end.consumption = ReadConsumption(element.child("Consumption"));
    KeepEnd(end);
    // Keeps new numbers clear of those still unconfirmed: after ends 3 and 5 the next is at least
    // 6, so confirming one end cannot erase another.
    m_nextEnd = std::max(m_nextEnd, end.number + 1);
}

// The end and its text are kept side by side; ConfirmEnd must erase both, as Text writes whatever
// m_endTexts holds.
void CPrinterJobBook::KeepEnd(const SEntryEnd& end)
{
    m_ends[end.number] = end;
    m_endTexts[end.number] = EndText(end);
}

void CPrinterJobBook::SetDamagedFileAside(const std::string& path, const std::string& error)
{
    m_logger->Log(0, L"CPrinterJobBook: \"%ls\" could not be read whole (%s); %d printer jobs before the damage are "
                     L"read, what the printer told of any others is lost",
                  m_path, error, static_cast<int>(m_jobs.size()));
    std::string aside;
    // Moved before the book is saved again, as the save writes to the same path. If the move fails
    // nothing is saved here, so the damaged file stays until a change replaces it.
    if (!MoveToFreeName(path, path + ".bad", aside))
    {
        m_logger->Log(0, L"CPrinterJobBook: \"%ls\" cannot be kept aside (%s); it is replaced at the next change",
                      m_path, std::strerror(errno));
        return;
    }
    m_logger->Log(0, L"CPrinterJobBook: the damaged file is kept as \"%s\"", aside);
    // What was read lasts across the next restart too.
    Save();
}

// Brings m_jobTexts in line with the job's record; a call has to follow each change, or Text
// writes the old state. A job that is gone or has nothing to keep loses its text.
void CPrinterJobBook::NoteJob(int16_t job)
{
    const auto found = m_jobs.find(job);
    if (found != m_jobs.end() && WorthKeeping(found->second))
        m_jobTexts[job] = JobText(job, found->second);
    else
        m_jobTexts.erase(job);
}

// Builds the file from the texts kept per job and end, so a change to one job does not print the
// others again. The Load elements are made anew each time through a small document and come last.
std::string CPrinterJobBook::Text() const
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("PrinterJobs");
    for (const std::wstring& entry : m_loads)
        root.append_child("Load").append_attribute("Entry") = Utf8(entry).c_str();
    CTextWriter writer;
    if (m_jobTexts.empty() && m_endTexts.empty())
    {
        document.save(writer, INDENT);
        return std::move(writer.text);
    }
    // As pugixml writes the whole document, the kept elements first.
    size_t size = 0;
    for (const auto& job : m_jobTexts)
        size += job.second.size();
    for (const auto& end : m_endTexts)
        size += end.second.size();
    writer.text.reserve(size + 256);
    writer.text = "<?xml version=\"1.0\"?>\n<PrinterJobs>\n";
    for (const auto& job : m_jobTexts)
        writer.text += job.second;
    for (const auto& end : m_endTexts)
        writer.text += end.second;
    for (pugi::xml_node load : root.children())
        load.print(writer, INDENT, pugi::format_default, pugi::encoding_auto, 1);
    writer.text += "</PrinterJobs>\n";
    return std::move(writer.text);
}

void CPrinterJobBook::Save()
{
    // Counted even while held: m_saves numbers the book's states, and WriteText compares it with
    // m_written.
    ++m_saves;
    // Held changes are written by WriteThrough, off the caller's thread.
    if (!m_holding)
        WriteText(Text(), m_saves);
}

void CPrinterJobBook::HoldSaves()
{
    // A plain flag, not a count: one ReleaseSaves ends several holds.
    m_holding = true;
}

// Writes nothing itself; the number it returns is what WriteThrough needs to bring the file up to
// this state. From 10, with three held changes, it returns 13.
uint64_t CPrinterJobBook::ReleaseSaves()
{
    m_holding = false;
    return m_saves;
}

void CPrinterJobBook::WriteThrough(uint64_t saves)
{
    {
        // Another thread may have written this state or a newer one already. The file mutex is let
        // go before the guard is taken: Save runs with the guard held and then takes the file
        // mutex, so holding both in the other order could deadlock.
        std::lock_guard<std::mutex> writing(m_fileMutex);
        if (m_written >= saves)
            return;
    }
    std::string text;
    uint64_t held = 0;
    {
        // The caller must not hold the guard, which is locked here. Text and number are read under
        // the same lock, so they belong together; the file is written after its release, so a slow
        // disk does not hold up those who need the guard.
        std::unique_lock<std::mutex> guard;
        if (m_guard)
            guard = std::unique_lock<std::mutex>(*m_guard);
        text = Text();
        held = m_saves;
    }
    WriteText(text, held);
}

void CPrinterJobBook::WriteText(const std::string& text, uint64_t saves)
{
    std::lock_guard<std::mutex> writing(m_fileMutex);
    // Writes may arrive out of order. If state 13 is in the file, a thread that comes late with
    // state 12 is turned away and cannot put the older text back.
    if (m_written >= saves)
        return;
    CPartialFile file(StringUtils::stringFromwstring(m_path));
    if (file.Write(text.data(), text.size()) && file.Commit())
    {
        // Moved on only after the commit, so a failed write leaves the state open for the next
        // save or for the destructor.
        m_written = saves;
        return;
    }
    m_logger->Log(0, L"CPrinterJobBook: \"%ls\" could not be written; it is written again at the next change and "
                     L"when the book goes, a restart before that loses what the printer told since",
                  m_path);
}

CPrinterJobBook::~CPrinterJobBook()
{
    // Catches changes still held and writes that failed; when the last state is in the file
    // already, WriteText returns at once.
    WriteText(Text(), m_saves);
}
