// Interpreting a 3 KB JMF with five queries into its response text, against
// parsing and writing the same JMF with the JDF library alone.
#include "JMFInterpreter.h"
#include "JMFIntake.h"

#include "jdf/JDFParser.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace
{
JDF::WString ReadJMF()
{
    std::ifstream in(JMF_FILE, std::ios::binary);
    return JDF::WString(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void BM_InterpretToResponseText(benchmark::State& state)
{
    CJMFIntake intake(nullptr, nullptr, nullptr);
    CJMFInterpreter interpreter(&intake);
    JDF::WString jmf = ReadJMF();
    for (auto _ : state)
    {
        std::wstring deviceID = L"Printer1";
        std::wstring response;
        if (!interpreter.InterpretJMFMessage(deviceID, jmf, response, false, JDF::WString(), nullptr, nullptr))
            state.SkipWithError("not interpreted");
        benchmark::DoNotOptimize(response);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseAndWriteOnly(benchmark::State& state)
{
    const JDF::WString jmf = ReadJMF();
    for (auto _ : state)
    {
        JDF::JDFParser parser;
        if (!parser.StringParse(jmf))
            state.SkipWithError("not parsed");
        JDF::WString text = parser.GetDocument().Write2String();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_InterpretToResponseText);
BENCHMARK(BM_ParseAndWriteOnly);
BENCHMARK_MAIN();
