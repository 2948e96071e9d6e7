#pragma once

#include "JDFProcessingSequence.h"

#include <memory>
#include <string>
#include <vector>

class Logger;

// Builds the processing sequence from "jdfproc.xml" in the working directory
// and opens its step libraries. Construction never fails: problems are
// logged and leave fewer (or no) steps.
class CJDFSequenceBuilder
{
public:
    CJDFSequenceBuilder();
    ~CJDFSequenceBuilder();
    CJDFSequenceBuilder(const CJDFSequenceBuilder&) = delete;
    CJDFSequenceBuilder& operator=(const CJDFSequenceBuilder&) = delete;

    int CreateSequenceBeforeSubmission();
    int CreateSequenceonDownload();

    // Appends the library names of "jdfproc.xml": every attribute value of
    // every "Module" element, in document and attribute order.
    void ParseXmlForProcessingModlues(std::vector<std::string>& names);

    CJDFProcessingSequence* GetProcessingSequence();

private:
    int FillSequence();

    Logger* m_logger;
    std::unique_ptr<CJDFProcessingSequence> m_sequence;
};
