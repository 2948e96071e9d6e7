/*
 * Formats log messages and hands them to an installed sink or, without one, writes them as stamped
 * UTF-8 lines to standard error; it also records whole texts in files of their own. The output
 * mutex guards the sink pointer and keeps a line in one piece. The RecordFile overloads narrow
 * down to the one that takes a piecewise writer, which reports its outcome through the ordinary
 * log.
 */
#include "Logger.h"

#include "StringUtils.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
struct LocalTime
{
    std::tm calendar{};
    int milliseconds = 0;
};

LocalTime Now()
{
    // Both fields come from this one reading, so the milliseconds belong to the second shown:
    // 1234567 ms since the epoch gives 567.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    LocalTime result;
    localtime_r(&seconds, &result.calendar);
    result.milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return result;
}

// A write may take fewer bytes than asked: if 4 of 10 go out, the loop continues with the
// remaining 6. An interrupted write is repeated; another error returns false with part of the data
// possibly written.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Drops dots, slashes and non-ASCII characters, so the name cannot lead out of the folder:
// "../../escape" becomes "escape", and a name with nothing left becomes "record".
std::string SafeBaseName(const std::wstring& baseName)
{
    std::string result;
    for (wchar_t c : baseName)
    {
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
            c == L'_')
            result += static_cast<char>(c);
    }
    return result.empty() ? "record" : result;
}
} // namespace

Logger* Logger::Initialise()
{
    // Never destroyed, so that threads still running at exit can log.
    static Logger* const instance = new Logger();
    return instance;
}

void Logger::SetSink(ILogSink* sink)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_sink = sink;
}

void Logger::WriteFormatted(int level, const wchar_t* format, const LogArgument* arguments, size_t count)
{
    // Formatted before the lock is taken, so that it does not hold up other threads.
    const std::wstring message = FormatLogText(format, arguments, count);

    std::lock_guard<std::mutex> lock(m_outputMutex);
    if (m_sink)
    {
        // The sink runs under the output mutex, which is not recursive, so WriteLine must not log
        // back into this function.
        m_sink->WriteLine(level, message);
        return;
    }
    const LocalTime now = Now();
    char prefix[96];
    // The date and time take 19 characters, and snprintf continues from there, over strftime's
    // terminator.
    const size_t stamped = std::strftime(prefix, sizeof prefix, "%Y-%m-%d %H:%M:%S", &now.calendar);
    std::snprintf(prefix + stamped, sizeof prefix - stamped, ".%03d [%ld] %d ", now.milliseconds,
                  static_cast<long>(::syscall(SYS_gettid)), level);
    std::string line = prefix + StringUtils::UTF8FromUni(message);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

bool Logger::RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const std::wstring& text)
{
    return RecordFile(level, folder, baseName, StringUtils::UTF8FromUni(text));
}

bool Logger::RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const std::string& text)
{
    return RecordFile(level, folder, baseName, [&text](const std::function<bool(std::string_view)>& write) {
        return write(text);
    });
}

bool Logger::RecordFile(int level, const std::wstring& folder, const std::wstring& baseName, const TextPieces& text)
{
    const LocalTime now = Now();
    char stamp[64];
    const size_t stamped = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now.calendar);
    // The counter separates records made within the same millisecond.
    std::snprintf(stamp + stamped, sizeof stamp - stamped, "-%03d_%u", now.milliseconds, m_fileCounter++);

    std::string path = StringUtils::UTF8FromUni(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += SafeBaseName(baseName) + "_" + stamp + ".log";

    // O_EXCL makes an existing file a failure instead of overwriting it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    bool written = fd >= 0 && text([fd](std::string_view piece) { return WriteAll(fd, piece.data(), piece.size()); });
    // Closed even when the text failed; an error reported only at close also counts as a failed
    // record.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written)
    {
        Log(0, L"Logger: could not record %s", path);
        // Removes a partial file, but only one this call created: when open failed, the path may
        // name somebody else's file.
        if (fd >= 0)
            ::unlink(path.c_str());
        return false;
    }
    Log(5, L"Logger: recorded %s (level %d)", path, level);
    return true;
}
