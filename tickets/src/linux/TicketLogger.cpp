/*
 * Filters log records by level, puts a prefix before each and appends them as lines to a file. Log
 * and VLog lead to Compose, which hands the prefixed format either to the callback or to Write;
 * Write expands the arguments and doLog appends the line under the file mutex. A callback may pass
 * the record to another logger's VLog: the level raised by one tells that logger that the prefix
 * is already there.
 */
#include "ticket/TicketLogger.h"

#include "StdString.h"

#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

char szFixedLoggerPathMac[1024] = "/Library/Application Support/ZQL/ZQL QZ/Server/Log";

namespace
{
// Counts composed records across every logger of the process.
std::atomic<DWORD> m_dwSequence{0};

const char MODULE_WORD[] = "Server";
const size_t LINE_LIMIT = 1022;

std::tm LocalTime(time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string FilePath(const char* folder, const std::tm& day)
{
    CStdStringA path;
    // tm_year 124, tm_mon 2 and tm_mday 5 end the name in "Server-20240305.log".
    path.Format("%s/%s-%d%.2d%.2d.log", folder, MODULE_WORD, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return path.substr(0, 1023);
}

// The module name goes into a format: its own '%' signs stay text.
std::string AsFormatText(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}
} // namespace

struct CLogger::PIMPL
{
    std::string _module;
};

CLogger::CLogger() : CLogger(nullptr)
{
}

// The start day is computed from m_iStartTime, so the class must declare that member before
// m_iStartDayInYear.
CLogger::CLogger(VLogFunction function)
    : m_iStartTime(time(nullptr)), m_iStartDayInYear(LocalTime(m_iStartTime).tm_yday), mImpl(new PIMPL),
      _pVLog(function)
{
    if (_pVLog == nullptr)
        m_szLogFilePath = FirstFilePath(LocalTime(m_iStartTime));
}

CLogger::~CLogger() = default;

void CLogger::Initialise(DWORD level, const char* module, const char* a, const char* b)
{
    // The level takes effect even when a name is null and the rest is skipped; a and b are only
    // tested for null.
    m_dwLogLevel = level;
    if (module == nullptr || a == nullptr || b == nullptr)
        return;
    if (_pVLog == nullptr)
        openlog("Hueline QZ", LOG_PID | LOG_CONS | LOG_PERROR, LOG_USER);
    mImpl->_module = module;
}

void CLogger::Log(DWORD level, const char* format, ...)
{
    // The thousands of a level are its class: with a limit of 2, level 2999 is logged and 3000 is
    // not.
    if (format == nullptr || level / 1000 > m_dwLogLevel)
        return;
    va_list args;
    va_start(args, format);
    Compose(level, format, args);
    va_end(args);
}

void CLogger::VLog(DWORD level, const char* format, va_list args)
{
    if (format == nullptr)
        return;
    // A remainder of 1 marks a record that Compose has already prefixed, so it is written without
    // a second prefix or level test; 2001 is written as 2000.
    if (level % 1000 == 1)
        Write(level - 1, format, args);
    else if (level / 1000 <= m_dwLogLevel)
        Compose(level, format, args);
}

void CLogger::Compose(DWORD level, const char* format, va_list args)
{
    try
    {
        CStdStringA record;
        // The caller's format is inserted as text, so its conversions survive for the later
        // expansion with args. A module "50%" becomes "50%%" here and prints as "50%" in the end.
        record.Format("%s #%d T:%x E:%d %s", AsFormatText(mImpl->_module).c_str(), m_dwSequence++,
                      static_cast<unsigned>(syscall(SYS_gettid)), level, format);
        // args can be walked only once, so exactly one of the two branches may use it.
        if (_pVLog != nullptr)
            _pVLog(level + 1, record.c_str(), args);
        else
            Write(level, record.c_str(), args);
    }
    catch (...)
    {
        // The record is dropped.
    }
}

void CLogger::Write(DWORD level, const char* format, va_list args)
{
    try
    {
        CStdStringA text;
        text.FormatV(format, args);
        doLog(ZQL2Syslog(level / 1000), text);
    }
    catch (...)
    {
        // The record is dropped.
    }
}

void CLogger::doLog(int priority, const std::string& text)
{
    const time_t now = time(nullptr);
    const std::tm local = LocalTime(now);
    const std::string line = FormatLine(local, priority, text);
    // The lock covers the path, the start time and the append, so lines from several threads do
    // not mix; the line is built before it is taken.
    std::lock_guard<std::mutex> lock(m_fileMutex);
    // From the first change of day on, every day has a file of its own.
    if (local.tm_yday != m_iStartDayInYear)
    {
        // m_iStartDayInYear is not moved on, so the path is rebuilt for each record of another
        // day, now under ./Log in the working directory.
        m_szLogFilePath = DailyFilePath(local);
        m_iStartTime = now;
    }
    FILE* file = std::fopen(m_szLogFilePath.c_str(), "a");
    // fopen creates no folders, so without the log folder the record is dropped.
    if (file == nullptr)
        return;
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

int CLogger::ZQL2Syslog(DWORD levelClass)
{
    switch (levelClass)
    {
    case 0:
        return LOG_ERR;
    case 1:
        return LOG_WARNING;
    case 2:
        return LOG_NOTICE;
    case 3:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

std::string CLogger::FirstFilePath(const std::tm& day)
{
    return FilePath(szFixedLoggerPathMac, day);
}

std::string CLogger::DailyFilePath(const std::tm& day)
{
    return FilePath("./Log", day);
}

std::string CLogger::FormatLine(const std::tm& when, int priority, const std::string& text)
{
    CStdStringA line;
    line.Format("%d/%d/%d %d:%d:%d,%i,%s", when.tm_mday, when.tm_mon + 1, when.tm_year + 1900, when.tm_hour,
                when.tm_min, when.tm_sec, priority, text.c_str());
    // The limit leaves out the newline, which is added after the cut so that a long record still
    // ends its line.
    if (line.size() > LINE_LIMIT)
        line.resize(LINE_LIMIT);
    return line + "\n";
}
