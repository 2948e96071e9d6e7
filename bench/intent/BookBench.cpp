// Conversion of a book ticket of 100, 200 and 400 body sections (one file
// of four pages each) into its combined node: the time should grow with
// the number of sections, not faster.
//
// Run: build/bin/intentmap_bench

#include "BookTicket.h"
#include "IntentConverter.h"

#include "jdf/JDF.h"

#include <benchmark/benchmark.h>

namespace
{
std::string Book(int sections)
{
    std::vector<SBookSection> book;
    book.push_back({"FrontCover", Content(FileRunList("http://host/cover.pdf", "NPage=\"4\"")), "", "", ""});
    for (int i = 0; i < sections; ++i)
        book.push_back({"Body", Content(FileRunList("http://host/body" + std::to_string(i) + ".pdf", "NPage=\"4\"")),
                        FinishedSize("595.28 841.89 0"), "", ""});
    book.push_back({"BackCover", Content(FileRunList("http://host/back.pdf", "NPage=\"4\"")), "", "", ""});
    return BookTicket("<BindingType Actual=\"SaddleStitch\" DataType=\"EnumerationSpan\"/>", book);
}

void ConvertBook(benchmark::State& state)
{
    const std::string ticket = Book(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        JDF::JDFParser parser;
        if (!parser.StringParse(ticket))
            state.SkipWithError("the ticket does not parse");
        JDF::JDFNode node = parser.GetDocument().GetJDFRoot();
        state.ResumeTiming();
        CIntentConverter converter;
        if (converter.Process(L"QE-BENCH", node, 0) != 0)
            state.SkipWithError("the book was not converted");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(ConvertBook)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
