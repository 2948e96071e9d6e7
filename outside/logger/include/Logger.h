#pragma once

#include "LogArgument.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// Receives each log line that passes the level filter while it is installed.
class ILogSink
{
public:
    virtual ~ILogSink() = default;
    virtual void WriteLine(int level, const std::wstring& message) = 0;
};

// The process logger. Levels: 0-1 errors, 3 progress, 5 traces; a line is
// written when its level is not above the filter (default 2).
class Logger
{
public:
    static constexpr int DEFAULT_LEVEL = 2;

    // The one process-wide logger; safe from any thread at any time.
    static Logger* Initialise();

    template <typename... Args>
    void Log(int level, const wchar_t* format, const Args&... args)
    {
        if (!IsEnabled(level))
            return;
        if constexpr (sizeof...(Args) == 0)
        {
            WriteFormatted(level, format, nullptr, 0);
        }
        else
        {
            const LogArgument captured[] = {LogArgument(args)...};
            WriteFormatted(level, format, captured, sizeof...(Args));
        }
    }

    // Writes text as a new file (mode 0640) in folder; the file name is the
    // base name (reduced to letters, digits, '-' and '_'), a time stamp, a
    // counter and ".log". Returns false when the file could not be written
    // whole.
    bool RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const std::wstring& text);
    bool RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const std::string& text);
    // The same for a text of any length handed on in pieces: text calls its
    // argument with each piece in order and returns false when a piece
    // could not be read or was refused.
    using TextPieces = std::function<bool(const std::function<bool(std::string_view)>&)>;
    bool RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const TextPieces& text);

    void SetLevel(int level) { m_level.store(level); }
    int GetLevel() const { return m_level.load(); }
    bool IsEnabled(int level) const { return level <= m_level.load(); }

    // While a sink is installed, lines go to it instead of standard error.
    void SetSink(ILogSink* sink);

private:
    Logger() = default;
    void WriteFormatted(int level, const wchar_t* format, const LogArgument* arguments, size_t count);

    std::atomic<int> m_level{DEFAULT_LEVEL};
    std::mutex m_outputMutex;
    ILogSink* m_sink = nullptr;
    std::atomic<unsigned> m_fileCounter{0};
};
