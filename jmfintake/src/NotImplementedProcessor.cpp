/*
 * Refuses a Query or Command as not implemented and names its type in the answer. A message of
 * another family leaves the response untouched, yet 0 is returned as well.
 */
#include "NotImplementedProcessor.h"

#include "JMFErrorAnswer.h"
#include "Logger.h"

int CNotImplementedProcessor::Process(JDF::JDFResponse& response, bool)
{
    const JDF::JDFMessage::EnumFamily family = m_message.GetFamily();
    if (family != JDF::JDFMessage::Family_Query && family != JDF::JDFMessage::Family_Command)
        return 0;
    const std::wstring type = m_message.GetType();
    m_logger->Log(3, L"Not implemented: %s %s", JDF::JDFMessage::FamilyName(family), type);
    AnswerRefusal(response, JMF_RC_NOT_IMPLEMENTED, L"Not implemented: " + type);
    return 0;
}
