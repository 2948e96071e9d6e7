/*
 * Opens step libraries by file name and runs their entries by index. The names gathered by Add are
 * turned by LoadDlls into a table of function pointers with one slot per name, and Process calls
 * what it finds in slot `index`. LoadDlls therefore has to come after the last Add and before the
 * first Process. A null slot is a step that is counted but does nothing. No lock guards the names
 * or the table, so filling and loading must be over before several threads call Process.
 */
#include "JDFProcessingSequence.h"

#include "Logger.h"
#include "WorkingDirectory.h"

#include <dlfcn.h>

#include <cstdio>

CJDFProcessingSequence::CJDFProcessingSequence() : m_logger(Logger::Initialise())
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence() ctor");
}

CJDFProcessingSequence::~CJDFProcessingSequence()
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence() dtor");
}

int CJDFProcessingSequence::Add(const char* name)
{
    m_stepNames.emplace_back(name ? name : "");
    return 0;
}

int CJDFProcessingSequence::Add(IJDFProcessor* processor)
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::Add() ");
    m_processors.push_back(processor);
    return 0;
}

int CJDFProcessingSequence::Clear()
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::Clear() ");
    m_processors.clear();
    m_stepNames.clear();
    return 0;
}

void CJDFProcessingSequence::LoadDlls()
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::LoadDlls()");
    // Every slot starts null, so the early return on a failed open leaves that step and those
    // behind it without an entry: with three names and the second not opening, slots 1 and 2 stay
    // null.
    m_entries.assign(m_stepNames.size(), nullptr);
    if (m_stepNames.empty())
    {
        m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::LoadDlls() - no jdf processors");
        return;
    }

    const std::string folder = CurrentWorkingDirectory();
    for (size_t i = 0; i < m_stepNames.size(); ++i)
    {
        const std::string path = folder + "/" + m_stepNames[i];
        // The handle is dropped on purpose: a step library stays loaded for
        // the life of the process.
        void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!library)
        {
            const char* error = dlerror();
            std::printf("\n%s\n", error ? error : "");
            std::fflush(stdout);
            m_logger->Log(5, L"%ls %ls", L"Inside CJDFProcessingSequence::LoadDlls() failed to load the library->",
                          path);
            return;
        }
        m_entries[i] = reinterpret_cast<JDFProcessEntry>(dlsym(library, "Process"));
    }
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::LoadDlls() - Finished Loading the jdfProcessor DLLS");
}

int CJDFProcessingSequence::GetNoOfJDFProcessors() const
{
    return static_cast<int>(m_stepNames.size());
}

int CJDFProcessingSequence::Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) const
{
    m_logger->Log(5, L"%s", L"Inside CJDFProcessingSequence::Process() ");
    // The second bound covers names added since the last LoadDlls, which have no slot yet.
    if (index < 0 || index >= GetNoOfJDFProcessors() || static_cast<size_t>(index) >= m_entries.size())
        return 0;
    const JDFProcessEntry entry = m_entries[static_cast<size_t>(index)];
    if (!entry)
        return 0;

    const int result = entry(queueEntryId, node);
    // A stopped fetch leaves here as -300, before anything is logged as a failure.
    if (result >= 0 || result == JDF_STEP_STOPPED)
        return result;

    const wchar_t* failure = L"Inside CJDFProcessingSequence::Process() - Failure in Module No : ";
    // The log counts modules from 1: index 2 is reported as module 3.
    m_logger->Log(5, L"%ls %d", failure, index + 1);
    if (result == JDF_STEP_DOWNLOAD_REFUSED)
    {
        m_logger->Log(5, L"%ls %d %ls", failure, index + 1, L"Access denied while Downloading");
        return JDF_STEP_DOWNLOAD_REFUSED;
    }
    return -1;
}
