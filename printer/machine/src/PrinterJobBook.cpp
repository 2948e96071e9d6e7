// What the printer told of the imported printer jobs, and the end of an
// entry made of them.

#include "PrinterJobBook.h"

#include "InkMediaConsumption.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
const int FULL_PERCENT = 100;

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A sum of counts, held at int32_t's ends.
int32_t SaturatedSum(int32_t one, int32_t other)
{
    // Added in 64 bits, since the int32_t sum itself could overflow: 2147483647 plus 1 stays at
    // 2147483647.
    const int64_t sum = static_cast<int64_t>(one) + other;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The job's record without what it gathered toward its entry's end.
void StartAfresh(CPrinterJobBook::SJob& job)
{
    // Copied first, as the next line overwrites the record it comes from.
    const std::wstring entry = job.entry;
    job = CPrinterJobBook::SJob();
    job.entry = entry;
}
} // namespace

// Merges one job's figures into its entry's total. The image lists are appended, the copy counts
// and the canceled length added. Inks go by position: those past the ones total already lists are
// taken over, so a total of four inks and a job of six gains the last two.
void AddJobConsumption(InkMediaData& total, const InkMediaData& job)
{
    for (size_t ink = total.inkConsumptionTotal.names.size(); ink < job.inkConsumptionTotal.names.size(); ++ink)
    {
        for (auto [to, from] : {std::pair{&total.inkConsumptionTotal, &job.inkConsumptionTotal},
                                std::pair{&total.inkWastageTotal, &job.inkWastageTotal}})
        {
            if (ink >= from->names.size() || ink >= from->values.size() || ink >= from->units.size())
                continue;
            to->names.push_back(from->names[ink]);
            to->values.push_back(from->values[ink]);
            to->units.push_back(from->units[ink]);
        }
    }
    Append(total.mediaPrinted, job.mediaPrinted);
    Append(total.imageInkConsumption, job.imageInkConsumption);
    Append(total.imageInkWastage, job.imageInkWastage);
    Append(total.timeDurations, job.timeDurations);
    Append(total.startTimes, job.startTimes);
    Append(total.mediaLengths, job.mediaLengths);
    Append(total.imageMediaWastage, job.imageMediaWastage);
    total.copiesPrinted = SaturatedSum(total.copiesPrinted, job.copiesPrinted);
    total.totalCopies = SaturatedSum(total.totalCopies, job.totalCopies);
    total.canceledMediaLength += job.canceledMediaLength;
    // A job that printed no image adds its counts above but must not overwrite the media
    // description, which stays that of the last job with an image.
    if (job.mediaPrinted.empty())
        return;
    total.canceled = job.canceled;
    total.inkCount = job.inkCount;
    total.printsPerJob = job.printsPerJob;
    total.mediaName = job.mediaName;
    total.mediaType = job.mediaType;
    total.mediaWidth = job.mediaWidth;
    total.mediaHeight = job.mediaHeight;
    total.mediaGrade = job.mediaGrade;
    total.mediaUnits = job.mediaUnits;
    total.mediaIntegrationId = job.mediaIntegrationId;
}

// Apart from WriteThrough, the methods here do not lock the guard; where one is given, callers
// must hold it.
CPrinterJobBook::CPrinterJobBook(std::wstring path, Logger* logger, std::mutex* guard)
    : m_path(std::move(path)), m_logger(logger), m_guard(guard)
{
    Load();
}

void CPrinterJobBook::Add(int16_t job, const std::wstring& entry)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end())
        m_jobs[job].entry = entry; // a fresh record: nothing to write yet
    else if (found->second.entry != entry)
        Change(job, [&](SJob& record) { record.entry = entry; });
}

void CPrinterJobBook::Remove(int16_t job)
{
    if (m_jobs.erase(job) == 0)
        return;
    // Called after the erase, so that NoteJob finds no record and drops the job's kept text.
    NoteJob(job);
    Save();
}

const CPrinterJobBook::SJob* CPrinterJobBook::Find(int16_t job) const
{
    const auto found = m_jobs.find(job);
    return found == m_jobs.end() ? nullptr : &found->second;
}

template <typename Fn>
void CPrinterJobBook::Change(int16_t job, Fn change)
{
    // The subscript makes a record for an unknown number, so callers check that the job is known
    // first. The text is renewed before the save, which puts the file together from such texts.
    change(m_jobs[job]);
    NoteJob(job);
    Save();
}

void CPrinterJobBook::MarkImported(int16_t job)
{
    if (Find(job))
        Change(job, [](SJob& record) { record.imported = true; });
}

void CPrinterJobBook::PrintingBegun(int16_t job)
{
    if (Find(job))
        Change(job, [](SJob& record) { ++record.active; });
}

bool CPrinterJobBook::PrintingEnded(int16_t job)
{
    const SJob* record = Find(job);
    // An end without a begin is refused, which keeps the count from going below 0: after one
    // begin, the first end returns true and the second false.
    if (!record || record->active <= 0)
        return false;
    Change(job, [](SJob& changed) { --changed.active; });
    return true;
}

void CPrinterJobBook::AddImage(int16_t job, const QvORB::AdapterEvents::PrintingImageComplete& image)
{
    if (Find(job))
        Change(job, [&](SJob& record) { AddImageToConsumption(record.consumption, image); });
}

void CPrinterJobBook::SetPercent(int16_t job, int percent)
{
    if (Find(job))
        Change(job, [&](SJob& record) { record.percent = std::clamp(percent, 0, FULL_PERCENT); });
}

void CPrinterJobBook::End(int16_t job, EOutcome outcome, int status, const std::wstring& statusText)
{
    if (!Find(job))
        return;
    Change(job, [&](SJob& record) {
        record.outcome = outcome;
        record.status = status;
        record.statusText = statusText;
        // A later PrintingEnded for this job then returns false, unless a new printing has begun.
        record.active = 0;
    });
}

// The record stays, as its figures still count toward the entry's end; TakeEntryEnd then erases
// it.
void CPrinterJobBook::MarkDeleted(int16_t job)
{
    if (Find(job))
        Change(job, [](SJob& record) { record.onPrinter = false; });
}

int CPrinterJobBook::JobCount(const std::wstring& entry) const
{
    return static_cast<int>(std::count_if(m_jobs.begin(), m_jobs.end(),
                                          [&](const auto& job) { return job.second.entry == entry; }));
}

bool CPrinterJobBook::AllImported(const std::wstring& entry) const
{
    // True for an entry without jobs, unlike AllEnded, which needs at least one.
    return std::all_of(m_jobs.begin(), m_jobs.end(),
                       [&](const auto& job) { return job.second.entry != entry || job.second.imported; });
}

bool CPrinterJobBook::AllEnded(const std::wstring& entry) const
{
    return JobCount(entry) > 0 && std::all_of(m_jobs.begin(), m_jobs.end(), [&](const auto& job) {
               return job.second.entry != entry || job.second.outcome != NOT_ENDED;
           });
}

// Also true once printing is over, as long as a trace of it remains: a percentage, a printed image
// or an outcome.
bool CPrinterJobBook::AnyPrinting(const std::wstring& entry) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [&](const auto& job) {
        const SJob& record = job.second;
        return record.entry == entry &&
               (record.active > 0 || record.percent > 0 || !record.consumption.mediaPrinted.empty() ||
                record.outcome != NOT_ENDED);
    });
}

int CPrinterJobBook::EntryPercent(const std::wstring& entry) const
{
    int sum = 0;
    int count = 0;
    for (const auto& job : m_jobs)
    {
        if (job.second.entry != entry)
            continue;
        // An ended job counts as done whatever its outcome. One ended job, one at 33 and one at 0
        // give 133 / 3, cut to 44.
        sum += job.second.outcome != NOT_ENDED ? FULL_PERCENT : job.second.percent;
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

void CPrinterJobBook::BeginLoad(const std::wstring& entry)
{
    if (m_loads.insert(entry).second)
        Save();
}

bool CPrinterJobBook::EndLoad(const std::wstring& entry)
{
    if (m_loads.erase(entry) == 0)
        return false;
    Save();
    return true;
}

bool CPrinterJobBook::Loading(const std::wstring& entry) const
{
    return m_loads.count(entry) > 0;
}

// Turns an entry's jobs into one end: gathers what they used, takes the highest outcome and clears
// their records, then keeps the end in the book until ConfirmEnd.
CPrinterJobBook::SEntryEnd CPrinterJobBook::TakeEntryEnd(const std::wstring& entry)
{
    SEntryEnd end;
    end.entry = entry;
    for (auto job = m_jobs.begin(); job != m_jobs.end();)
    {
        SJob& record = job->second;
        if (record.entry != entry)
        {
            ++job;
            continue;
        }
        ++end.jobs;
        AddJobConsumption(end.consumption, record.consumption);
        // The numeric order of the outcomes decides, and on a tie the later job's status and text
        // win.
        if (record.outcome >= end.outcome)
        {
            end.outcome = record.outcome;
            end.status = record.status;
            end.statusText = record.statusText;
        }
        // Copied because the erase below destroys the key, and NoteJob needs the number
        // afterwards.
        const int16_t id = job->first;
        if (record.onPrinter)
        {
            StartAfresh(record);
            ++job;
        }
        else
        {
            job = m_jobs.erase(job);
        }
        NoteJob(id);
    }
    end.cutShort = m_loads.erase(entry) > 0;
    end.number = m_nextEnd++;
    KeepEnd(end);
    // The cleared jobs, the ended load and the new end go out in a single save, so the file does
    // not lose the jobs without holding their end.
    Save();
    return end;
}

void CPrinterJobBook::ConfirmEnd(uint64_t number)
{
    // A number already confirmed or unknown changes nothing and writes nothing.
    if (m_ends.erase(number) == 0)
        return;
    m_endTexts.erase(number);
    Save();
}

std::vector<CPrinterJobBook::SEntryEnd> CPrinterJobBook::UnconfirmedEnds() const
{
    std::vector<SEntryEnd> ends;
    for (const auto& end : m_ends)
        ends.push_back(end.second);
    return ends;
}
