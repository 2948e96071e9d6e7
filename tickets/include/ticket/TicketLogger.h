#pragma once

// The ticket library's own small logger: one line per record in a daily log
// file, or each record handed to a function given by the creator. It stands
// apart from the process logger; nothing in the connector uses it.
//
// A level carries a class in its thousands (level / 1000); records of a
// class above the log level are dropped. A level whose remainder is 1 marks
// a record already composed by another logger, written as it is.

#include <cstdarg>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

typedef unsigned int DWORD;
typedef void (*VLogFunction)(DWORD level, const char* format, va_list args);

// The folder of the first day's file.
extern char szFixedLoggerPathMac[1024];

class CLogger
{
public:
    // Writes to "<szFixedLoggerPathMac>/Server-YYYYMMDD.log" from the day of
    // construction, and to "./Log/Server-YYYYMMDD.log" on every later day.
    CLogger();
    // Hands every composed record to the function; a null one writes files.
    explicit CLogger(VLogFunction function);
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Sets the log level; with all three texts given also the module name
    // put into every record.
    void Initialise(DWORD level, const char* module, const char* a, const char* b);
    void Log(DWORD level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void VLog(DWORD level, const char* format, va_list args);
    void CreateClientConnection() {}

    // The system-log priority of a class: 3 error, 4 warning, 5 notice,
    // 6 info, 7 debug for class 4 and above.
    static int ZQL2Syslog(DWORD levelClass);
    static std::string FirstFilePath(const std::tm& day);
    static std::string DailyFilePath(const std::tm& day);
    // "d/m/yyyy h:m:s,priority,text", cut to 1022 characters, and a line feed.
    static std::string FormatLine(const std::tm& when, int priority, const std::string& text);

private:
    struct PIMPL;

    void Compose(DWORD level, const char* format, va_list args);
    void Write(DWORD level, const char* format, va_list args);
    void doLog(int priority, const std::string& text);

    DWORD m_dwLogLevel = 0;
    std::string m_szLogFilePath;
    time_t m_iStartTime;
    int m_iStartDayInYear;
    std::unique_ptr<PIMPL> mImpl;
    VLogFunction _pVLog;
    // Records of several threads each write whole lines.
    std::mutex m_fileMutex;
};
