/*
 * Parses the whole input stream and turns an exception from the parser into a false result with
 * its text, so the parser thread can report it.
 */
#include "MimeParserWrapper.h"

#include "ExceptionText.h"

CMimeParserWrapper::CMimeParserWrapper(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder)
    : m_factory(message, decoder), m_parser(&m_factory, message, true)
{
}

bool CMimeParserWrapper::StartParsing(JDF::InputStream& in, std::wstring& failure)
{
    try
    {
        m_parser.parseEntireMessage(in);
        return true;
    }
    catch (...)
    {
        failure = CurrentExceptionText();
        return false;
    }
}
