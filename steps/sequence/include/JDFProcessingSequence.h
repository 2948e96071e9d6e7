#pragma once

#include "IJDFProcessor.h"

#include <string>
#include <vector>

class Logger;

// The configured processing steps: their library names, the "Process"
// entries found when the libraries were opened, and running one step by
// index. Names and entries are written before any step runs; afterwards
// Process may be called from several threads at once.
class CJDFProcessingSequence
{
public:
    CJDFProcessingSequence();
    ~CJDFProcessingSequence();
    CJDFProcessingSequence(const CJDFProcessingSequence&) = delete;
    CJDFProcessingSequence& operator=(const CJDFProcessingSequence&) = delete;

    // Appends a step library file name (relative to the working directory).
    int Add(const char* name);
    // Keeps a step object in the processor list; not owned, not run.
    int Add(IJDFProcessor* processor);
    int Clear();

    // Opens the step libraries in order from the working directory. The first
    // library that does not open stops the loading; a library without a
    // "Process" entry only leaves its own slot empty. Libraries stay loaded.
    void LoadDlls();

    // Number of configured steps, loaded or not.
    int GetNoOfJDFProcessors() const;

    // Runs step `index`. A step that is not there or not loaded gives 0;
    // results of 0 or more and -200 are passed on, other negatives become -1.
    int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) const;

private:
    Logger* m_logger;
    std::vector<std::string> m_stepNames;
    std::vector<JDFProcessEntry> m_entries;
    std::vector<IJDFProcessor*> m_processors;
};
