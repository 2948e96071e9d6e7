#pragma once

#include "Logger.h"

#include <wx/thread.h>

// The "Thread id = " lines with which the printer tasks begin and end.
inline void LogTaskThread(Logger* logger, const wchar_t* what)
{
    logger->Log(5, L"%s %ld %s", L"Thread id = ", static_cast<long>(wxThread::GetCurrentId()), what);
}
