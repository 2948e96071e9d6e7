#pragma once

#include "ParserHooks.h"
#include "jdf/MIMEParser.h"

#include <memory>
#include <string>

class CMimeContentDecoderInterface;

// The library's MIME parser, set up to fill a message (not owned) and to
// hand every body part's bytes to the part decoder through the hooks.
class CMimeParserWrapper
{
public:
    CMimeParserWrapper(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder);

    // Reads the package to its end; false (with the reason) when it could
    // not be parsed. The message keeps what was read.
    bool StartParsing(JDF::InputStream& in, std::wstring& failure);

private:
    CResourceFactoryHook m_factory;
    JDF::MIMEParser m_parser;
};
