/*
 * Turns the step list into a loaded sequence, all within the constructor: the XML is read into
 * names, the names replace those held by the sequence, and LoadDlls then opens the libraries. The
 * builder owns the sequence, so the pointer from GetProcessingSequence is valid only while the
 * builder lives.
 */
#include "JDFSequenceBuilder.h"

#include "Logger.h"
#include "StepListReader.h"
#include "WorkingDirectory.h"

namespace
{
const char* const STEP_LIST_FILE = "jdfproc.xml";
}

CJDFSequenceBuilder::CJDFSequenceBuilder() : m_logger(Logger::Initialise())
{
    m_logger->Log(5, L"%s", L"Inside CJDFSequenceBuilder() ctor");
    m_sequence = std::make_unique<CJDFProcessingSequence>();
    CreateSequenceBeforeSubmission();
    m_sequence->LoadDlls();
}

CJDFSequenceBuilder::~CJDFSequenceBuilder()
{
    m_logger->Log(5, L"%s", L"Inside CJDFSequenceBuilder() dtor");
    m_sequence.reset();
}

int CJDFSequenceBuilder::CreateSequenceBeforeSubmission()
{
    m_logger->Log(5, L"%s", L"Inside CJDFSequenceBuilder::CreateSequenceBeforeSubmission() ");
    return FillSequence();
}

int CJDFSequenceBuilder::CreateSequenceonDownload()
{
    m_logger->Log(5, L"%s", L"Inside CJDFSequenceBuilder::CreateSequenceonDownload() ");
    return FillSequence();
}

int CJDFSequenceBuilder::FillSequence()
{
    std::vector<std::string> names;
    ParseXmlForProcessingModlues(names);
    // Add appends, so without this a second fill would list each step twice: three modules would
    // count as six.
    m_sequence->Clear();
    for (const std::string& name : names)
        m_sequence->Add(name.c_str());
    return 1;
}

void CJDFSequenceBuilder::ParseXmlForProcessingModlues(std::vector<std::string>& names)
{
    m_logger->Log(5, L"%s", L"Inside CJDFSequenceBuilder::ParseXmlForProcessingModlues()");
    // The path is built at any length: deep working directories are fine.
    ReadStepList(CurrentWorkingDirectory() + "/" + STEP_LIST_FILE, names, *m_logger);
}

CJDFProcessingSequence* CJDFSequenceBuilder::GetProcessingSequence()
{
    return m_sequence.get();
}
