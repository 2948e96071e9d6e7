// The printer job book with 10, 100 and 1,000 jobs under way (imported,
// printing, one image each): what one printer event costs it, the change
// made under the machine object's guard, and that change with the write
// of the book's file (which reads the book under the guard) as the
// delivery's writer makes it. Neither should grow much with the jobs.
//
// Run: build/bin/printmachine_bench --benchmark_filter=Book

#include "BenchFolder.h"
#include "Logger.h"
#include "PrinterEventFactory.h"
#include "PrinterJobBook.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

namespace
{
std::unique_ptr<CPrinterJobBook> BookOfJobs(int jobs, std::mutex& guard)
{
    auto book = std::make_unique<CPrinterJobBook>(L"PrintBridgePrinting.xml", Logger::Initialise(), &guard);
    uint64_t saves = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        book->HoldSaves();
        for (int16_t job = 1; job <= jobs; ++job)
        {
            book->Add(job, L"QE-" + std::to_wstring(job));
            book->MarkImported(job);
            book->PrintingBegun(job);
            book->AddImage(job, PrinterEvents::Image(job, 20.0, 10.0, {{"C", 0.5}, {"M", 0.5}, {"Y", 0.5}, {"K", 0.5}}));
        }
        saves = book->ReleaseSaves();
    }
    book->WriteThrough(saves);
    return book;
}

// A book of jobs under way in a folder of its own, changed as the
// machine object changes it for one percentage event.
class CBookUnderWay
{
public:
    explicit CBookUnderWay(int jobs) : m_book(BookOfJobs(jobs, m_guard)) {}

    uint64_t ChangePercent()
    {
        std::lock_guard<std::mutex> lock(m_guard);
        m_book->HoldSaves();
        m_book->SetPercent(1, ++m_percent % 100);
        return m_book->ReleaseSaves();
    }
    void WriteThrough(uint64_t saves) { m_book->WriteThrough(saves); }

private:
    CBenchFolder m_folder;
    std::mutex m_guard;
    std::unique_ptr<CPrinterJobBook> m_book;
    int m_percent = 0;
};

void BookEventChange(benchmark::State& state)
{
    CBookUnderWay book(static_cast<int>(state.range(0)));
    for (auto _ : state)
        book.ChangePercent();
}

void BookEventChangeAndWrite(benchmark::State& state)
{
    CBookUnderWay book(static_cast<int>(state.range(0)));
    for (auto _ : state)
        book.WriteThrough(book.ChangePercent());
}
} // namespace

BENCHMARK(BookEventChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BookEventChangeAndWrite)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
