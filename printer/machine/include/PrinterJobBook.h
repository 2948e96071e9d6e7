#pragma once

// What the printer has told of each printer job the connector imported, as
// far as its queue entry's end needs it: whether its import completed, how
// often it was reported printing, its last percentage, the consumption of
// the images it printed and how it ended. An entry imported as several
// printer jobs ends when the last of them does. It also marks the entries
// whose load is under way.
//
// Every change is saved to a file beside the id-map files
// ("PrintBridgePrinting.xml"), written whole through a temporary file, and
// read back when the book is built, so that a job printing across a
// restart ends as it would have: at once, or, while saves are held, by
// WriteThrough once the caller let go of the guard, so that the changes of
// events forwarded side by side share one write, made and written off the
// callers' threads. Only jobs with something to keep are written. A file
// that cannot be read whole gives the jobs and loads before the damage; it
// is kept as "<file>.bad" (or ".bad.1", ... never replacing an earlier
// copy) and what was read is written at once. Changes a failed write left
// out are written by the next write and when the book goes.
//
// An entry's end stays in the book, unconfirmed and numbered, from the
// moment its jobs gave it until ConfirmEnd (the event monitor applied it or
// kept it on disk), so that an end a crash cut off between the two is
// handed on again by the next run rather than lost.
//
// Not thread-safe but for WriteThrough: its owner holds the guard (the
// machine object's job map mutex) around every other call, and
// WriteThrough takes it to read the book.

#include "EventData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class Logger;
namespace pugi
{
class xml_node;
}

class CPrinterJobBook
{
public:
    // How a printer job ended, worst last.
    enum EOutcome
    {
        NOT_ENDED,
        PRINTED,
        CANCELED,
        DELETED,
        FAILED
    };

    struct SJob
    {
        std::wstring entry;
        // False once the printer deleted it: it only counts for its entry.
        bool onPrinter = true;
        bool imported = false;
        int active = 0;
        int percent = 0;
        EOutcome outcome = NOT_ENDED;
        // The printer's status number and text of its end.
        int status = -1;
        std::wstring statusText;
        // Images printed since the entry last ended.
        InkMediaData consumption;
    };

    // How the jobs of an entry ended together: the worst outcome (with the
    // status and text of the job that had it) and their consumption summed.
    struct SEntryEnd
    {
        std::wstring entry;
        // Its number among the ends kept unconfirmed.
        uint64_t number = 0;
        EOutcome outcome = NOT_ENDED;
        int status = -1;
        std::wstring statusText;
        int jobs = 0;
        InkMediaData consumption;
        // The entry's load was marked by an earlier run: the printer holds
        // only some of its files.
        bool cutShort = false;
    };

    // Reads the file. guard: what the owner holds around every call but
    // WriteThrough (none when the book is used from one thread only).
    CPrinterJobBook(std::wstring path, Logger* logger, std::mutex* guard = nullptr);
    // Writes the changes a failed write left out of the file.
    ~CPrinterJobBook();

    // A printer job of the entry; a record kept for the id stays, given the
    // entry.
    void Add(int16_t job, const std::wstring& entry);
    void Remove(int16_t job);
    const SJob* Find(int16_t job) const;

    void MarkImported(int16_t job);
    void PrintingBegun(int16_t job);
    // Takes one active report; false when the job had none.
    bool PrintingEnded(int16_t job);
    void AddImage(int16_t job, const QvORB::AdapterEvents::PrintingImageComplete& image);
    void SetPercent(int16_t job, int percent);
    void End(int16_t job, EOutcome outcome, int status, const std::wstring& statusText);
    // Printer deleted the job: it stays until its entry ended.
    void MarkDeleted(int16_t job);

    // The entry's printer jobs in the book.
    int JobCount(const std::wstring& entry) const;
    bool AllImported(const std::wstring& entry) const;
    bool AllEnded(const std::wstring& entry) const;
    bool AnyPrinting(const std::wstring& entry) const;
    // The mean of the jobs' percentages, ended jobs counting 100.
    int EntryPercent(const std::wstring& entry) const;
    // The entry's end, kept unconfirmed under a number of its own; its jobs
    // start afresh (those deleted on the printer are forgotten) and its load
    // mark goes, in one change.
    SEntryEnd TakeEntryEnd(const std::wstring& entry);
    // The end of that number was applied or kept: it goes from the book.
    void ConfirmEnd(uint64_t number);
    // The ends not confirmed, oldest first.
    std::vector<SEntryEnd> UnconfirmedEnds() const;

    // An entry's load is marked from before its first import until after
    // its last, so that a load cut short (the connector ended halfway) is
    // known after a restart. EndLoad answers whether the entry was marked.
    void BeginLoad(const std::wstring& entry);
    bool EndLoad(const std::wstring& entry);
    bool Loading(const std::wstring& entry) const;

    // Changes made from HoldSaves on are only noted for WriteThrough;
    // ReleaseSaves ends that and answers what WriteThrough must write.
    void HoldSaves();
    uint64_t ReleaseSaves();
    // Without the guard, from any thread: the file holds the book as it
    // was at that answer of ReleaseSaves (or later) on return.
    void WriteThrough(uint64_t saves);

private:
    // Runs change on the job's record (made when there is none) and saves.
    template <typename Fn>
    void Change(int16_t job, Fn change);
    void Load();
    void LoadJob(pugi::xml_node element);
    void LoadEnd(pugi::xml_node element);
    // Keeps the end unconfirmed, with its element of the file.
    void KeepEnd(const SEntryEnd& end);
    void SetDamagedFileAside(const std::string& path, const std::string& error);
    void Save();
    // Keeps the job's element in m_jobTexts as its record now is.
    void NoteJob(int16_t job);
    // The file's text of the book as it is now.
    std::string Text() const;
    // Writes text, which holds the book's first saves changes, unless the
    // file holds them already.
    void WriteText(const std::string& text, uint64_t saves);

    std::wstring m_path;
    Logger* m_logger;
    std::mutex* m_guard;
    std::map<int16_t, SJob> m_jobs;
    // The file's element of each job worth keeping, made at its change so
    // that a write costs no more than copying them.
    std::map<int16_t, std::string> m_jobTexts;
    std::set<std::wstring> m_loads;
    // The unconfirmed ends by number, with their elements of the file.
    std::map<uint64_t, SEntryEnd> m_ends;
    std::map<uint64_t, std::string> m_endTexts;
    uint64_t m_nextEnd = 1;
    bool m_holding = false;
    // How many changes were saved, under the guard.
    uint64_t m_saves = 0;
    // Held while writing the file; how many saves it holds.
    std::mutex m_fileMutex;
    uint64_t m_written = 0;
};

// Adds one more printer job's consumption to a total: its images after the
// total's, copies printed and total copies summed, the media of the last.
void AddJobConsumption(InkMediaData& total, const InkMediaData& job);
