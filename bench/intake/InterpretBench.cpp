// Interpreting a 3 KB JMF with five queries into its response text, against
// parsing and writing the same JMF with the JDF library alone. The
// processors answer nothing, so that only the interpretation is measured.
#include "DefaultJMFCommandProcessor.h"
#include "JMFInterpreter.h"

#include "jdf/JDFParser.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace
{
class CSilentIntake : public IJMFIntake
{
public:
    int ProcessURIHeader(std::string, std::string, std::wstring&) override { return 0; }
    IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type) override
    {
        return new CDefaultJMFCommandProcessor();
    }
};

JDF::WString ReadJMF()
{
    std::ifstream in(JMF_FILE, std::ios::binary);
    return JDF::WString(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void BM_InterpretToResponseText(benchmark::State& state)
{
    CSilentIntake intake;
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
