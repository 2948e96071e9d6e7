/*
 * Stands in front of a processor and passes each call on to it. Init decides, from the message's
 * type and family, whether that processor stays, so it has to run before Process.
 */
#include "HandledFamilyGate.h"

#include "HandledMessages.h"
#include "NotImplementedProcessor.h"

CHandledFamilyGate::CHandledFamilyGate(IJMFCommandProcessor* processor) : m_processor(processor)
{
}

int CHandledFamilyGate::AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                                          JDF::MIMEMessage* message)
{
    return m_processor->AddMimeComponents(jdfText, cachedFiles, message);
}

int CHandledFamilyGate::Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message)
{
    // The replacement destroys the original processor, and the Init below and all later calls
    // reach the new one.
    if (!IsHandledMessage(message))
        m_processor = std::make_unique<CNotImplementedProcessor>();
    return m_processor->Init(deviceID, senderID, message);
}

int CHandledFamilyGate::GetErrorCode()
{
    return m_processor->GetErrorCode();
}

wxString CHandledFamilyGate::GetErrorComment()
{
    return m_processor->GetErrorComment();
}

int CHandledFamilyGate::Process(JDF::JDFResponse& response, bool isMime)
{
    return m_processor->Process(response, isMime);
}
