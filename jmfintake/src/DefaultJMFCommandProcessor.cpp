/*
 * Supplies the fallback behaviour of request processors: a logger, fixed return values for
 * whatever a derived class leaves alone, and an Init that copies the device id, sender id and
 * message for a later Process.
 */
#include "DefaultJMFCommandProcessor.h"

#include "Logger.h"

CDefaultJMFCommandProcessor::CDefaultJMFCommandProcessor() : m_logger(Logger::Initialise())
{
}

int CDefaultJMFCommandProcessor::Init(std::wstring&, std::wstring&, JDF::JDFMessage&)
{
    return 0;
}

int CDefaultJMFCommandProcessor::GetErrorCode()
{
    return -1;
}

wxString CDefaultJMFCommandProcessor::GetErrorComment()
{
    return wxString();
}

int CDefaultJMFCommandProcessor::Process(JDF::JDFResponse&, bool)
{
    return 1;
}

int CRequestProcessor::Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message)
{
    m_deviceID = deviceID;
    m_senderID = senderID;
    m_message = message;
    return 1;
}
