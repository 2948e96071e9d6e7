/*
 * Silences the log by giving the logger a sink that drops each line.
 */
#include "SilentLog.h"

#include "Logger.h"

namespace fuzzsupport
{
namespace
{
class CNullSink : public ILogSink
{
public:
    void WriteLine(int, const std::wstring&) override {}
};
} // namespace

void SilenceLog()
{
    // Static, so that the address given to the logger outlives this call.
    static CNullSink sink;
    Logger::Initialise()->SetSink(&sink);
    Logger::Initialise()->SetLevel(5);
}

} // namespace fuzzsupport
